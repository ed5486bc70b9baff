#pragma once

#include <sstream>
#include <type_traits>

#include "support/LogLevel.h"

/// One log channel, the only way code writes a log line (see CLog.h). The channels are the
/// named objects below; each line goes through CLog's gate and, when it passes, CLog's format.
class LogChannel
{
public:
    constexpr explicit LogChannel(const char* name) : name(name) {}

    /// The channel's name, as printed in the line's channel column.
    constexpr const char* Name() const { return name; }

    /// Whether a line of `level` would pass the gate now. Needed only to skip work that exists
    /// solely for a log line (a loop of lines, a value computed just to be logged).
    bool Enabled(int level) const;

    /// Writes one line of `level` made of `parts` streamed in order. Nothing is composed unless
    /// the gate lets the line through. A part callable with a `std::ostream&` is called with the
    /// line's stream instead of being streamed: the way to defer a costly piece or a loop.
    template <typename... Parts>
    void Log(int level, const Parts&... parts) const
    {
        if (!Enabled(level))
            return;
        std::ostringstream stream;
        (Put(stream, parts), ...);
        Write(level, stream);
    }

private:
    template <typename Part>
    static void Put(std::ostream& stream, const Part& part)
    {
        if constexpr (std::is_invocable_v<const Part&, std::ostream&>)
            part(stream);
        else
            stream << part;
    }

    void Write(int level, const std::ostringstream& message) const;

    const char* name;
};

/// The update manager itself, the scanner and the confirm files.
inline constexpr LogChannel kUpdateManagerLog{"update_manager"};
/// Installer and uninstaller runs and the install thread.
inline constexpr LogChannel kInstallLog{"install"};
/// Transfers of files by the background downloader, and their checks.
inline constexpr LogChannel kDownloadLog{"download"};
/// HTTP(S) requests, their answers and rejected certificates.
inline constexpr LogChannel kWebLog{"web"};
/// Product descriptions and the process's configured folders.
inline constexpr LogChannel kDescriptionLog{"description"};
/// Start-up set-up (the TLS client context).
inline constexpr LogChannel kInitLog{"init"};
/// Outside sources that answer unexpectedly (the registry stand-in).
inline constexpr LogChannel kExternalLog{"external"};
/// Durations measured by CTiming.
inline constexpr LogChannel kTimingLog{"timing"};
