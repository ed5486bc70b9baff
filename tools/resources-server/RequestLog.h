#pragma once

#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>

namespace Veltrix::ResourcesServer
{
/// Writes one line per answered request, safe to call from every connection thread:
///   2026-01-02T03:04:05Z 127.0.0.1:5555 "GET /files/a.sh HTTP/1.1" 206 1024
/// The request line is outside input: quotes, backslashes and control characters are written
/// as escapes so that a request can never forge or break a log line.
class RequestLog
{
public:
    explicit RequestLog(std::ostream& out) : out_(out) {}

    /// `bytes` is the announced body length, or -1 when none was announced.
    void Write(const std::string& client, const std::string& requestLine, int status, std::int64_t bytes);

    /// Escapes `text` for one log line.
    static std::string Escape(const std::string& text);

private:
    std::mutex mutex_;
    std::ostream& out_;
};
}  // namespace Veltrix::ResourcesServer
