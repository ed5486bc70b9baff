/*
 * Collects every line a fresh CLog instance writes by registering itself as that instance's
 * listener. Each line is split into channel, level and message, then stored under a mutex because
 * lines may arrive from any thread. The constructor replaces the current CLog instance, and the
 * destructor detaches from it and destroys it. Readers take a locked copy through Lines(), so
 * Text() and both Count() overloads scan a snapshot rather than the live vector.
 */
#include "common/LogCapture.h"

#include "support/CLog.h"

namespace testcommon
{
namespace
{
// CLog's line: "[LOG] " elapsed " | " thread " | " channel " | " level " | " message "\n", the
// first four fields padded on the right with spaces.
LogLine Parse(const std::string& line)
{
    LogLine parsed;
    parsed.text = line;
    const std::string separator = " | ";
    std::vector<std::string> fields;
    size_t start = 0;
    // Cuts off the four padded fields before the message. A line with fewer than four separators
    // keeps only `text`, and its channel, level and message stay empty.
    while (fields.size() < 4)
    {
        const size_t bar = line.find(separator, start);
        if (bar == std::string::npos)
            return parsed;
        std::string field = line.substr(start, bar - start);
        // Strips the right padding. For an all-space field, find_last_not_of returns npos, and
        // npos + 1 wraps to 0, so the whole field is erased.
        field.erase(field.find_last_not_of(' ') + 1);
        fields.push_back(field);
        start = bar + separator.size();
    }
    // Fields 0 and 1, the elapsed time and the thread, are not kept.
    parsed.channel = fields[2];
    parsed.level = fields[3];
    // The message is everything after the fourth separator, so a " | " inside the message stays
    // part of it.
    parsed.message = line.substr(start);
    if (!parsed.message.empty() && parsed.message.back() == '\n')
        parsed.message.pop_back();
    return parsed;
}
}  // namespace

LogCapture::LogCapture()
{
    // Destroying the instance first means the capture starts from a newly created instance rather
    // than the one already in use.
    CLog::DestroyInstance();
    CLog* log = CLog::Instance();
    log->SetDefaultThreshold(Debug);
    log->OpenLogFile("/dev/null");
    log->SetListener(this);
}

LogCapture::~LogCapture()
{
    // The listener is cleared before the instance is destroyed, so no line is delivered to this
    // object while it is being torn down.
    CLog::Instance()->SetListener(nullptr);
    CLog::DestroyInstance();
}

void LogCapture::OnLogLine(const std::string& line)
{
    // Parsing happens outside the lock, so concurrent loggers only contend for the push.
    LogLine parsed = Parse(line);
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(std::move(parsed));
}

std::vector<LogLine> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

std::string LogCapture::Text() const
{
    std::string all;
    for (const LogLine& line : Lines())
        all += line.text;
    return all;
}

size_t LogCapture::Count(const std::string& text) const
{
    size_t count = 0;
    // Searches the whole line, so the text can also match inside the prefix fields.
    for (const LogLine& line : Lines())
        if (line.text.find(text) != std::string::npos)
            ++count;
    return count;
}

size_t LogCapture::Count(const std::string& channel, const std::string& level, const std::string& text) const
{
    size_t count = 0;
    // Channel and level must match exactly; only the message is searched for a substring.
    for (const LogLine& line : Lines())
        if (line.channel == channel && line.level == level && line.message.find(text) != std::string::npos)
            ++count;
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
}
}  // namespace testcommon
