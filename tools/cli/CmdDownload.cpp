// updater-cli download: one single-file download through the background downloader.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "CliRegistry.h"
#include "download/BackgroundDownloader.h"
#include "platform/Terminal.h"

using Veltrix::UpdateManager::BackgroundDownloader;
using Veltrix::UpdateManager::DownloadRequest;
using Veltrix::UpdateManager::DownloadState;
using Veltrix::UpdateManager::DownloadStateName;

namespace
{
const char* const kUsage =
    "Usage: updater-cli download URL FILE [--md5 HEX] [--size BYTES] [--resume-offset BYTES]\n"
    "  Downloads URL into FILE, resuming a partial FILE, and checks the size the server\n"
    "  announces and the MD5 (a download without --md5 is never accepted).\n"
    "  Prints the end state (done, failed, interrupted, paused, idle); exit 0 only for done.\n"
    "  Ctrl-C pauses and keeps the partial file; the same command resumes it.\n";

volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int)
{
    interrupted = 1;
}

bool ParseBytes(const std::string& text, int64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return false;
    value = std::stoll(text);
    return true;
}

int UsageError(const std::string& message)
{
    std::cerr << "updater-cli download: " << message << "\n" << kUsage;
    return 2;
}

std::string Mebibytes(int64_t bytes)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1024.0 * 1024.0) << " MiB";
    return s.str();
}

// One progress report: a bar redrawn in place on a terminal, a plain line elsewhere.
// `rate` is in bytes per second.
void ReportProgress(const BackgroundDownloader& downloader, double rate, bool terminal)
{
    const double fraction = downloader.GetProgress();
    const int64_t bytes = downloader.BytesDone();
    const int64_t total = downloader.ExpectedTotal();
    const int percent = static_cast<int>(fraction * 100.0);

    std::ostringstream line;
    if (terminal)
    {
        const int width = 30;
        const int filled = std::min(width, std::max(0, static_cast<int>(fraction * width)));
        line << "\r[" << std::string(filled, '#') << std::string(width - filled, ' ') << "] ";
    }
    line << std::setw(3) << percent << "%  " << Mebibytes(bytes);
    if (total > 0)
        line << " / " << Mebibytes(total);
    line << "  " << Mebibytes(static_cast<int64_t>(std::max(0.0, rate))) << "/s";
    if (terminal)
        std::cerr << line.str() << "   " << std::flush;
    else
        std::cerr << line.str() << "\n" << std::flush;
}

int RunDownload(const std::vector<std::string>& args)
{
    DownloadRequest request;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "--md5" || arg == "--size" || arg == "--resume-offset")
        {
            if (i + 1 >= args.size())
                return UsageError(arg + " needs a value");
            const std::string& value = args[++i];
            if (arg == "--md5")
                request.checksum = value;
            else if (!ParseBytes(value, arg == "--size" ? request.expectedSize : request.resumeOffset))
                return UsageError(arg + " needs a number of bytes, not '" + value + "'");
        }
        else if (arg.size() > 1 && arg[0] == '-')
            return UsageError("unknown option " + arg);
        else
            positional.push_back(arg);
    }
    if (positional.size() != 2)
        return UsageError("needs URL and FILE");
    request.url = positional[0];
    request.targetPath = positional[1];

    const bool terminal = platform::StandardErrorIsTerminal();
    const auto previousHandler = std::signal(SIGINT, &OnInterrupt);

    BackgroundDownloader downloader;
    downloader.StartDownload(request);

    // Redraw a bar a few times a second; a log-friendly line every few seconds.
    const auto reportEvery = terminal ? std::chrono::milliseconds(250) : std::chrono::milliseconds(2000);
    auto lastReport = std::chrono::steady_clock::now();
    int64_t lastBytes = -1;  // taken once the transfer runs, so a resume offset is no "speed"
    bool reported = false;
    auto report = [&]
    {
        const auto now = std::chrono::steady_clock::now();
        const int64_t bytes = downloader.BytesDone();
        const double seconds = std::chrono::duration<double>(now - lastReport).count();
        const bool measurable = lastBytes >= 0 && seconds > 0;
        ReportProgress(downloader, measurable ? static_cast<double>(bytes - lastBytes) / seconds : 0.0,
                       terminal);
        lastReport = now;
        lastBytes = bytes;
        reported = true;
    };
    while (!downloader.WaitForTask(std::chrono::milliseconds(50)) && !interrupted)
    {
        if (downloader.GetState() != DownloadState::Running)
            continue;
        if (lastBytes < 0)
        {
            lastBytes = downloader.BytesDone();
            lastReport = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - lastReport >= reportEvery)
            report();
    }
    // Stop also waits for the task: after it the file is closed and the state final.
    downloader.Stop();
    std::signal(SIGINT, previousHandler);
    if (reported)
    {
        report();
        if (terminal)
            std::cerr << "\n";
    }

    const DownloadState state = downloader.GetState();
    std::cout << DownloadStateName(state) << std::endl;
    return state == DownloadState::Done ? 0 : 1;
}

CliRegistrar registrar{{"download", "download a file with resume and MD5 check", &RunDownload}};
}  // namespace
