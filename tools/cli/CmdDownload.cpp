// updater-cli download: one single-file download through the background downloader.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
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
void ReportProgress(const BackgroundDownloader& downloader, int64_t firstBytes, double seconds, bool terminal)
{
    const double fraction = downloader.GetProgress();
    const int64_t bytes = downloader.BytesDone();
    const int64_t total = downloader.ExpectedTotal();
    const double rate = seconds > 0 ? static_cast<double>(bytes - firstBytes) / seconds : 0.0;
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
    line << "  " << Mebibytes(static_cast<int64_t>(rate)) << "/s";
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

    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started;
    // Redraw a bar a few times a second; a log-friendly line every few seconds.
    const auto reportEvery = terminal ? std::chrono::milliseconds(200) : std::chrono::milliseconds(2000);
    int64_t firstBytes = -1;
    auto isActive = [&downloader] {
        const DownloadState state = downloader.GetState();
        return state == DownloadState::Idle || state == DownloadState::Running;
    };
    while (isActive() && !interrupted)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto now = std::chrono::steady_clock::now();
        if (firstBytes < 0 && downloader.GetState() == DownloadState::Running)
            firstBytes = downloader.BytesDone();
        if (now - lastReport >= reportEvery && firstBytes >= 0)
        {
            ReportProgress(downloader, firstBytes, std::chrono::duration<double>(now - started).count(), terminal);
            lastReport = now;
        }
    }
    // Stop also waits for the task: after it the file is closed and the state final.
    downloader.Stop();
    std::signal(SIGINT, previousHandler);
    if (firstBytes >= 0)
    {
        ReportProgress(downloader, firstBytes,
                       std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                       terminal);
        if (terminal)
            std::cerr << "\n";
    }

    const DownloadState state = downloader.GetState();
    std::cout << DownloadStateName(state) << std::endl;
    return state == DownloadState::Done ? 0 : 1;
}

CliRegistrar registrar{{"download", "download a file with resume and MD5 check", &RunDownload}};
}  // namespace
