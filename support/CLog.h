#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "support/CSingleton.h"
#include "support/ILogListener.h"
#include "support/LogLevel.h"

/// The process-wide logger. Both outputs are off unless the environment turns
/// them on (UPDATER_LOG), so by default every statement stops at the gate.
///
/// The log statement used throughout the code:
///   CLog* log = CLog::Instance();
///   if (log->ShouldLog(Error, "download"))
///   {
///       std::ostringstream s;
///       s << ...;
///       log->Write(Error, s, "download");
///   }
class CLog : public CSingleton<CLog>
{
    friend class CSingleton<CLog>;

public:
    ~CLog() override;

    /// Whether a line of this level on this channel is wanted. Answers false at once while
    /// both outputs are off; otherwise creates the channel's entry (threshold Warning, or
    /// UPDATER_LOG_LEVEL) on first use.
    bool ShouldLog(int level, const std::string& channel);

    /// Formats one line around the stream's text and sends it to the outputs.
    /// Does not consult the gate: call it only after ShouldLog answered true.
    void Write(int level, const std::ostringstream& message, const std::string& channel);

    /// The full line, fields padded on the right to the widths given and never cut:
    /// "[LOG] " elapsed(6) " | " thread(5) " | " channel(15) " | " level(6) " | " message "\n".
    std::string FormatLine(int level, const std::string& message, const std::string& channel) const;

    /// Composes `value` only when the gate lets the line through.
    template <typename T>
    void Log(int level, const T& value, const std::string& channel)
    {
        if (!ShouldLog(level, channel))
            return;
        std::ostringstream stream;
        stream << value;
        Write(level, stream, channel);
    }

    /// Attaches a listener (not owned) that receives every finished line; nullptr detaches.
    void SetListener(ILogListener* newListener) { listener = newListener; }

    /// Turns the console output (standard output, coloured) on or off.
    void SetConsoleOutput(bool on) { consoleOutput = on; }

    /// Opens `path` for appending and routes lines there (uncoloured); false if it cannot be opened.
    bool OpenLogFile(const std::string& path);

    /// Threshold given to channels created from now on (Warning unless changed).
    void SetDefaultThreshold(int level) { defaultThreshold = level; }

private:
    CLog();

    ILogListener* listener = nullptr;
    std::map<std::string, int> channelThresholds;
    bool consoleOutput = false;
    bool fileOutput = false;
    std::ofstream logFile;
    int64_t created = 0;

    int defaultThreshold = Warning;
    std::mutex channelMutex;
    std::mutex fileMutex;
};

/// Logs `message` at Info on `channel`.
void LogInfo(const std::string& channel, const std::string& message);
/// Logs `message` at Notice on `channel`.
void LogNotice(const std::string& channel, const std::string& message);
/// Logs `message` at Error on `channel`.
void LogError(const std::string& channel, const std::string& message);
