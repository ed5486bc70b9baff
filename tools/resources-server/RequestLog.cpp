/*
 * Builds one log line per request: Escape rewrites the request line byte by byte, and Write stamps
 * the current UTC time, then writes the whole line under the mutex so lines from concurrent
 * connections never interleave.
 */
#include "RequestLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace Veltrix::ResourcesServer
{
std::string RequestLog::Escape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (unsigned char c : text)
    {
        // A backslash before a quote keeps it from ending the quoted field early.
        if (c == '"' || c == '\\')
        {
            escaped += '\\';
            escaped += static_cast<char>(c);
        }
        else if (c < 0x20 || c == 0x7f)
        {
            // Room for the four characters of an escape such as \x09 (a tab) plus the terminating
            // NUL; bytes from 0x80 up fall through unchanged.
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            escaped += hex;
        }
        else
        {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

void RequestLog::Write(const std::string& client, const std::string& requestLine, int status,
                       std::int64_t bytes)
{
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);

    // The stamp is made before locking; std::endl flushes each line as it is written.
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << stamp << ' ' << client << " \"" << Escape(requestLine) << "\" " << status << ' ';
    if (bytes < 0)
        out_ << '-';
    else
        out_ << bytes;
    out_ << std::endl;
}
}  // namespace Veltrix::ResourcesServer
