#pragma once

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "support/CLog.h"

namespace downloadtest
{
/// Collects the log lines of the "download" channel at every level.
class LogCapture : public ILogListener
{
public:
    LogCapture();
    ~LogCapture() override;
    void OnLogLine(const std::string& line) override;

    /// Lines that contain `text`.
    std::vector<std::string> Matching(const std::string& text) const;
    /// Number of lines at `level` ("error", "warning", ...) on the "download" channel.
    size_t CountAt(const std::string& level) const;

private:
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

/// A fresh folder per test, removed afterwards.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const boost::filesystem::path& Path() const { return path; }
    /// Writes `content` to `name` in the folder and answers the file's path.
    boost::filesystem::path Write(const std::string& name, const std::string& content) const;

private:
    boost::filesystem::path path;
};

/// Reads a whole file (empty text when missing).
std::string ReadFile(const boost::filesystem::path& path);
/// `size` bytes of a fixed pseudo-random pattern.
std::string Pattern(size_t size, unsigned seed = 1);
/// Lower-case MD5 of a text, computed by the system's md5sum as an independent reference.
std::string ReferenceMd5(const std::string& content);
}  // namespace downloadtest
