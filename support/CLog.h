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
/// Code does not call CLog to write a line: it logs through its channel's object from
/// support/LogChannel.h, which asks the gate first and composes the text only when it passes:
///   kDownloadLog.Log(Error, "The size of ", path, " is ", size);
///   kWebLog.Log(Error, [&](std::ostream& s) { ... });  // a costly piece or a loop
/// A new channel is one more object there. CLog itself is for the process's set-up (outputs,
/// threshold, listener) and for LogChannel.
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
