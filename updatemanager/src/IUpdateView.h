#pragma once

#include <string>

namespace Veltrix::UpdateManager
{
/// What the update flow needs from whatever shows it: the updater window, or the text front end
/// of `updater-cli update`. Every call comes from the thread that drives the flow.
class IUpdateView
{
public:
    virtual ~IUpdateView() = default;

    /// Replaces the status line ("Downloading latest version...", "Update failed.", ...).
    virtual void ShowMessage(const std::string& message) = 0;

    /// 0 to 1 is a fraction; -1 asks for an indeterminate (busy) display.
    virtual void SetProgress(double progress) = 0;

    /// The silent install failed: hide the progress display and offer "Launch Installer" (enabled)
    /// and "Quit".
    virtual void ShowInstallerButtons() = 0;

    /// Enables or disables "Launch Installer": disabled while the run it started is going on.
    virtual void SetLaunchInstallerEnabled(bool enabled) = 0;

    /// The installer now shows its own window: stop keeping the updater above everything else.
    virtual void StopBeingOnTop() = 0;

    /// Ask the application to quit (the same as the window's close button).
    virtual void Quit() = 0;
};
}  // namespace Veltrix::UpdateManager
