/*
 * Implements the process-wide logger: the constructor reads UPDATER_LOG and UPDATER_LOG_LEVEL to
 * choose outputs and the default threshold. LogChannel asks ShouldLog first, which keeps one
 * threshold per channel name, and calls Write only when it passes. Write sanitizes the message,
 * formats it with elapsed time, thread and channel, then sends it to the file or else the console,
 * and finally to any listener.
 */
#include "support/CLog.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>

#include "platform/Clock.h"
#include "support/InertText.h"

namespace
{
const char* const kLevelNames[] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
const char* const kSeparator = " | ";

// Case-insensitive, so "ERROR" gives 4; the index matches the LogLevel values, and an unknown name
// gives -1.
int LevelFromName(const char* name)
{
    for (int i = 0; i < 7; ++i)
        if (::strcasecmp(name, kLevelNames[i]) == 0)
            return i;
    return -1;
}
}  // namespace

const char* LogLevelName(int level)
{
    return (level >= 0 && level < 7) ? kLevelNames[level] : "?";
}

CLog::CLog()
{
    // Clears any error flags on std::cout so console lines are not silently dropped.
    std::cout.clear();

    // Diagnostics are opt-in: UPDATER_LOG names a file, or "-" for the console.
    if (const char* target = std::getenv("UPDATER_LOG"); target != nullptr && *target != '\0')
    {
        if (std::strcmp(target, "-") == 0)
            consoleOutput = true;
        else
            OpenLogFile(target);
    }
    if (const char* threshold = std::getenv("UPDATER_LOG_LEVEL"); threshold != nullptr)
    {
        int level = LevelFromName(threshold);
        // An unrecognised UPDATER_LOG_LEVEL leaves the default threshold at Warning.
        if (level >= 0)
            defaultThreshold = level;
    }

    created = platform::WallClockTicks();
}

CLog::~CLog()
{
    if (logFile.is_open())
        logFile.close();
}

bool CLog::OpenLogFile(const std::string& path)
{
    logFile.open(path, std::ios::out | std::ios::app);
    fileOutput = logFile.is_open();
    return fileOutput;
}

bool CLog::ShouldLog(int level, const std::string& channel)
{
    // Checked before taking the lock, so with logging off every statement costs only this test.
    if (!consoleOutput && !fileOutput)
        return false;
    std::lock_guard<std::mutex> lock(channelMutex);
    auto found = channelThresholds.find(channel);
    if (found == channelThresholds.end())
    {
        // The channel keeps the threshold in force at its first use; a later SetDefaultThreshold
        // does not change it.
        channelThresholds.emplace(channel, defaultThreshold);
        return level >= defaultThreshold;
    }
    return level >= found->second;
}

std::string CLog::FormatLine(int level, const std::string& message, const std::string& channel) const
{
    std::ostringstream line;
    line.setf(std::ios::left, std::ios::adjustfield);
    // Ticks are 100 ns, so dividing by 10000 gives milliseconds: 25,000,000 ticks print as 2500.
    const int64_t elapsedMs = (platform::WallClockTicks() - created) / 10000;
    line << "[LOG] " << std::setw(6) << elapsedMs << kSeparator << std::setw(5) << platform::CurrentThreadId()
         << kSeparator << std::setw(15) << channel << kSeparator << std::setw(6) << LogLevelName(level)
         << kSeparator << message << '\n';
    return line.str();
}

void CLog::Write(int level, const std::ostringstream& message, const std::string& channel)
{
    // The last guard for text from outside that reached a message unescaped: it must not drive
    // the terminal the console output may go to.
    const std::string line = FormatLine(level, InertLogMessage(message.str()), channel);
    // An open file takes precedence: while it is open, the console gets nothing even if turned on.
    if (logFile.is_open())
    {
        // Unlike std::cout, a file stream is not safe for concurrent writers.
        std::lock_guard<std::mutex> lock(fileMutex);
        logFile << line << std::flush;
    }
    else if (consoleOutput)
    {
        // Warning is bold yellow and Error bold red; other levels get no colour but still get the
        // reset code.
        const char* colour = level == Warning ? "\x1b[1;33m" : level == Error ? "\x1b[1;31m" : "";
        std::cout << (std::string(colour) + line + "\x1b[0m") << std::flush;
    }
    // The listener receives the uncoloured line and is called outside the file mutex.
    if (listener != nullptr)
        listener->OnLogLine(line);
}
