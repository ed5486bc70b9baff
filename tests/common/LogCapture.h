#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/ILogListener.h"

namespace testcommon
{
/// One captured log line, split into the fields CLog writes.
struct LogLine
{
    std::string channel;
    std::string level;    ///< the level's name: "debug" ... "assert"
    std::string message;  ///< the text after the prefix, without the final "\n"
    std::string text;     ///< the whole line as CLog formatted it (prefix included, ending in "\n")
};

/// Opens the log gate for its lifetime: a fresh CLog with every channel at Debug, written to
/// /dev/null, whose lines are collected here through the listener. Lines may come from any thread.
/// Destroys the CLog instance again on destruction.
class LogCapture : public ILogListener
{
public:
    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void OnLogLine(const std::string& line) override;

    /// Every line so far.
    std::vector<LogLine> Lines() const;
    /// All lines joined as written, for failure messages and substring checks.
    std::string Text() const;
    /// Number of lines (prefix included) that contain `text`.
    size_t Count(const std::string& text) const;
    /// Number of lines on `channel` at level `level` ("error", ...) whose message contains `text`.
    size_t Count(const std::string& channel, const std::string& level, const std::string& text) const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<LogLine> lines;
};
}  // namespace testcommon
