// updater-cli download: one single-file download through the background downloader.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "CliOptions.h"
#include "CliRegistry.h"
#include "ProgressBar.h"
#include "download/BackgroundDownloader.h"
#include "platform/Terminal.h"
#include "support/ParseDecimal.h"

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

// Written only by the SIGINT handler and polled by the wait loop; volatile sig_atomic_t is a type
// a handler may write.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void OnInterrupt(int)
{
    interrupted = 1;
}

// Example: 1572864 bytes gives "1.5 MiB".
std::string Mebibytes(int64_t bytes)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1024.0 * 1024.0) << " MiB";
    return s.str();
}

// One progress report: the percentage, the bytes so far and `rate` (bytes per second).
void ReportProgress(ProgressBar& bar, const BackgroundDownloader& downloader, double rate)
{
    const int64_t total = downloader.ExpectedTotal();
    std::string detail = "  " + Mebibytes(downloader.BytesDone());
    // Without a positive total, only the bytes done are shown.
    if (total > 0)
        detail += " / " + Mebibytes(total);
    // A negative rate is shown as 0.
    detail += "  " + Mebibytes(static_cast<int64_t>(std::max(0.0, rate))) + "/s";
    // GetProgress is multiplied by 100 and truncated, so 0.456 shows 45.
    bar.Show(static_cast<int>(downloader.GetProgress() * 100.0), detail);
}

int RunDownload(const std::vector<std::string>& args)
{
    // With prefix "-", any undeclared word that starts with a dash (other than a lone "-") is
    // reported as an unknown option.
    CliOptions options("download", kUsage, "-");
    DownloadRequest request;
    std::vector<std::string> positional;
    // Builds an Accept for the named option that parses a decimal of at most INT64_MAX into
    // target; "--size 12x" gives "--size needs a number of bytes, not '12x'".
    auto bytes = [](const std::string& word, int64_t& target)
    {
        return [word, &target](const std::string& value) -> std::optional<std::string>
        {
            const std::optional<std::uint64_t> parsed =
                Veltrix::ParseDecimal(value, std::numeric_limits<int64_t>::max());
            if (!parsed)
                return word + " needs a number of bytes, not '" + value + "'";
            target = static_cast<int64_t>(*parsed);
            return std::nullopt;
        };
    };
    options.Value("--md5", request.checksum)
        .Value("--size", bytes("--size", request.expectedSize))
        .Value("--resume-offset", bytes("--resume-offset", request.resumeOffset))
        .Positional(positional);
    if (const std::optional<std::string> problem = options.Read(args))
        return options.UsageError(*problem);
    // Too few or too many words are both usage errors, so URL and FILE stay unambiguous.
    if (positional.size() != 2)
        return options.UsageError("needs URL and FILE");
    request.url = positional[0];
    request.targetPath = positional[1];

    ProgressBar bar(std::cerr, platform::StandardErrorIsTerminal());
    // The previous handler is kept and restored once the download has stopped.
    const auto previousHandler = std::signal(SIGINT, &OnInterrupt);

    BackgroundDownloader downloader;
    downloader.StartDownload(request);

    // Redraw a bar a few times a second; a log-friendly line every few seconds.
    const auto reportEvery =
        bar.IsTerminal() ? std::chrono::milliseconds(250) : std::chrono::milliseconds(2000);
    auto lastReport = std::chrono::steady_clock::now();
    int64_t lastBytes = -1;  // taken once the transfer runs, so a resume offset is no "speed"
    bool reported = false;
    auto report = [&]
    {
        const auto now = std::chrono::steady_clock::now();
        const int64_t bytes = downloader.BytesDone();
        const double seconds = std::chrono::duration<double>(now - lastReport).count();
        // Example: 3 MiB more than the last report, 2 s later, shows 1.5 MiB/s; the first report
        // after the baseline is always measurable.
        const bool measurable = lastBytes >= 0 && seconds > 0;
        ReportProgress(bar, downloader, measurable ? static_cast<double>(bytes - lastBytes) / seconds : 0.0);
        lastReport = now;
        lastBytes = bytes;
        reported = true;
    };
    // Waits in 50 ms steps until WaitForTask answers true or Ctrl-C has set the flag.
    while (!downloader.WaitForTask(std::chrono::milliseconds(50)) && !interrupted)
    {
        // Nothing is measured until the transfer is Running.
        if (downloader.GetState() != DownloadState::Running)
            continue;
        // The first Running pass only takes the baseline; reports start one interval later.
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
    // Restored only after Stop, so a Ctrl-C during stopping still just sets the flag.
    std::signal(SIGINT, previousHandler);
    // A final report and Finish happen only when a bar was drawn, so a quick download prints just
    // the end state.
    if (reported)
    {
        report();
        bar.Finish();
    }

    const DownloadState state = downloader.GetState();
    std::cout << DownloadStateName(state) << std::endl;
    return state == DownloadState::Done ? 0 : 1;
}

// At namespace scope, this adds the command to the registry during static initialisation.
CliRegistrar registrar{{"download", "download a file with resume and MD5 check", &RunDownload}};
}  // namespace
