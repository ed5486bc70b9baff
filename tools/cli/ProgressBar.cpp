/*
 * Draws one line of progress on a stream. On a terminal, Show and ShowBusy redraw the same line in
 * place by starting with a carriage return, and set `shown`. Clear erases that line with an ANSI
 * erase-to-end sequence, and Finish ends it with a newline; both only act when something is shown.
 * Off a terminal, Show prints a plain "NN%" line per call and ShowBusy prints nothing.
 */
#include "ProgressBar.h"

#include <algorithm>
#include <iomanip>
#include <sstream>

ProgressBar::ProgressBar(std::ostream& out, bool terminal) : out(out), terminal(terminal) {}

void ProgressBar::Show(int percent, const std::string& detail)
{
    std::ostringstream line;
    if (terminal)
    {
        // The bar is clamped to 0..100 but the label prints `percent` as given: with 150 the bar
        // is full and the label reads 150%.
        const int filled = std::clamp(percent, 0, 100) * kWidth / 100;
        line << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] ";
    }
    line << std::setw(3) << percent << "%" << detail;
    if (terminal)
    {
        if (!detail.empty())
            line << "   ";
        shown = true;
    }
    else
        line << "\n";
    out << line.str() << std::flush;
}

void ProgressBar::ShowBusy()
{
    if (!terminal)
        return;
    out << "\r[" << std::string(kWidth, '.') << "]  busy" << std::flush;
    shown = true;
}

void ProgressBar::Clear()
{
    if (shown)
        out << "\r\x1b[K" << std::flush;
    shown = false;
}

void ProgressBar::Finish()
{
    if (shown)
        out << "\n" << std::flush;
    shown = false;
}
