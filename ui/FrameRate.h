#pragma once

namespace Veltrix::Updater
{
/// Caps the rate at which the framework paints windows created from now on.
///
/// On Linux the framework paints each window from a timer at its display's refresh rate (100 Hz
/// when the X server announces none, as Xvfb does), and that timer runs even when nothing needs
/// painting: an idle window then wakes the process about a hundred times a second. The updater's
/// window changes at most once per flow tick, so painting faster shows nothing more. Displays that
/// announce a higher rate are made to announce `hz`; the windows read it when they are created.
void LimitFrameRate(double hz);
}  // namespace Veltrix::Updater
