#pragma once

#include <ostream>
#include <string>

/// The progress display of updater-cli's long-running commands. On a terminal it is one line
/// redrawn in place, "[#######                       ]  25%" followed by an optional detail;
/// elsewhere (a log file, a pipe) each report is a plain line of its own, "  25%" and the
/// detail, so that nothing but text reaches the file.
class ProgressBar
{
public:
    ProgressBar(std::ostream& out, bool terminal);

    /// Reports `percent` (0 to 100) with `detail` after it (empty, or starting with its own
    /// separator). On a terminal a detail ends in blanks, which cover the end of a longer one
    /// drawn before.
    void Show(int percent, const std::string& detail = "");
    /// Shows an empty bar marked "busy" for work of unknown length (terminal only).
    void ShowBusy();
    /// Removes the bar so that a line of text can take its place (terminal only).
    void Clear();
    /// Ends the bar's line, so that later output starts on a line of its own (terminal only).
    void Finish();

    bool IsTerminal() const { return terminal; }
    /// Whether a bar is on the screen now.
    bool IsShown() const { return shown; }

private:
    static constexpr int kWidth = 30;

    std::ostream& out;
    bool terminal;
    bool shown = false;
};
