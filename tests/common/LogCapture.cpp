#include "common/LogCapture.h"

#include "support/CLog.h"

namespace testcommon
{
LogCapture::LogCapture()
{
    CLog::DestroyInstance();
    CLog* log = CLog::Instance();
    log->SetDefaultThreshold(Debug);
    log->OpenLogFile("/dev/null");
    log->SetListener(this);
}

LogCapture::~LogCapture()
{
    CLog::Instance()->SetListener(nullptr);
    CLog::DestroyInstance();
}

void LogCapture::OnLogLine(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line);
}

std::vector<std::string> LogCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lines;
}

std::string LogCapture::Text() const
{
    std::string all;
    for (const std::string& line : Lines())
        all += line;
    return all;
}

size_t LogCapture::Count(const std::string& text) const
{
    size_t count = 0;
    for (const std::string& line : Lines())
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

size_t LogCapture::Count(const std::string& channel, const std::string& level, const std::string& text) const
{
    // Fields of a line: "[LOG] elapsed | thread | channel | level | message".
    size_t count = 0;
    for (const std::string& line : Lines())
    {
        std::vector<std::string> fields;
        size_t start = 0;
        for (int i = 0; i < 4; ++i)
        {
            size_t bar = line.find(" | ", start);
            if (bar == std::string::npos)
                break;
            fields.push_back(line.substr(start, bar - start));
            start = bar + 3;
        }
        if (fields.size() < 4)
            continue;
        auto trim = [](std::string s) { return s.erase(s.find_last_not_of(' ') + 1); };
        if (trim(fields[2]) == channel && trim(fields[3]) == level &&
            line.find(text, start) != std::string::npos)
            ++count;
    }
    return count;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    lines.clear();
}
}  // namespace testcommon
