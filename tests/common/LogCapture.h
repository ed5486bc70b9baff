#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/ILogListener.h"

namespace testcommon
{
/// Opens the log gate for its lifetime: a fresh CLog with every channel at Debug, written to
/// /dev/null, whose lines are collected here. Destroys the CLog instance again on destruction.
class LogCapture : public ILogListener
{
public:
    LogCapture();
    ~LogCapture() override;
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    void OnLogLine(const std::string& line) override;

    /// Every line so far, each as formatted by CLog (prefix included, ending in "\n").
    std::vector<std::string> Lines() const;
    /// All lines joined, for failure messages and substring checks.
    std::string Text() const;
    /// Number of lines containing `text`.
    size_t Count(const std::string& text) const;
    /// Number of lines on `channel` at level name `level` ("error", ...) that contain `text`.
    size_t Count(const std::string& channel, const std::string& level, const std::string& text) const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};
}  // namespace testcommon
