#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "download/BackgroundDownloader.h"

namespace downloadtest
{
/// `size` bytes of a fixed pseudo-random pattern.
std::string Pattern(size_t size, unsigned seed = 1);
/// Lower-case MD5 of a text (Poco's portable engine, independent of the code under test).
std::string Md5Of(const std::string& content);
/// Lower-case MD5 of a text as the system's md5sum computes it.
std::string ReferenceMd5(const std::string& content);
/// Size of a file, -1 when it does not exist.
long long FileSize(const std::string& path);

/// Starts a single download and waits until its task has ended; answers the end state.
Veltrix::UpdateManager::DownloadState RunToEnd(Veltrix::UpdateManager::BackgroundDownloader& downloader,
                                               const Veltrix::UpdateManager::DownloadRequest& request);

/// Waits (polling) until `condition` holds or `seconds` pass; answers whether it held.
template <typename Condition>
bool Eventually(Condition condition, int seconds = 30);

/// updater-cli run as a child process, its standard output and error going to files.
class CliProcess
{
public:
    /// Starts $UPDATER_CLI with `args`; `environment` entries ("NAME=value") are added.
    CliProcess(const std::vector<std::string>& args, const std::string& outputFolder,
               const std::vector<std::string>& environment = {});
    ~CliProcess();
    void Signal(int signal) const;
    /// Waits for the end; answers the exit code, or 128 + signal number.
    int Wait();
    std::string Stdout() const;
    std::string Stderr() const;

private:
    pid_t pid = -1;
    int exitCode = -1;
    std::string stdoutPath;
    std::string stderrPath;
};
}  // namespace downloadtest

#include <chrono>
#include <thread>

template <typename Condition>
bool downloadtest::Eventually(Condition condition, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
