#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/CLog.h"

namespace installtest
{
/// Turns the log on (every level, every channel) and collects its lines; safe across threads.
class LogCapture : public ILogListener
{
public:
    LogCapture();
    ~LogCapture() override;
    void OnLogLine(const std::string& line) override;

    /// Lines that contain `text`.
    std::vector<std::string> Matching(const std::string& text) const;
    /// Waits until a line contains `text`; false when `timeout` passed first.
    bool WaitFor(const std::string& text, std::chrono::seconds timeout = std::chrono::seconds(20));

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

/// A fresh folder per test, removed afterwards.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const boost::filesystem::path& Path() const { return path; }
    /// Writes `content` to `name` (folders created) and answers the file's path.
    boost::filesystem::path Write(const std::string& name, const std::string& content) const;

private:
    boost::filesystem::path path;
};

/// A stub installer: a shell script, written without execute permission (as a download arrives),
/// that writes its arguments one per line to `record` and exits with `exitCode`. When `gate` is
/// given it first creates `gate`.started and then waits until `gate` exists.
boost::filesystem::path WriteStub(const boost::filesystem::path& script,
                                  const boost::filesystem::path& record, int exitCode,
                                  const boost::filesystem::path& gate = {});

/// The lines of a file; empty when the file is missing.
std::vector<std::string> ReadLines(const boost::filesystem::path& path);
/// A whole file as text; empty when missing.
std::string ReadFile(const boost::filesystem::path& path);
/// Every path below `root`, relative and sorted (folders included).
std::vector<std::string> ListTree(const boost::filesystem::path& root);
/// Polls `condition` until it holds; false after `timeout`.
bool Eventually(const std::function<bool()>& condition,
                std::chrono::seconds timeout = std::chrono::seconds(20));
}  // namespace installtest
