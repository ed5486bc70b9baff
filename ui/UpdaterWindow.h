#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

#include "IUpdateView.h"
#include "UpdateFlow.h"
#include "ui/SecondaryWindow.h"
#include "ui/UpdaterPanel.h"

namespace Veltrix::Updater
{

/// The updater's only visible window ("Auto Update"): a thin JUCE view of the update flow. It
/// shows the flow's status line and progress in its panel, forwards the "Launch Installer" click,
/// and drives the flow from a 50 ms timer on the message thread. Its close button, the panel's
/// "Quit" and the flow's own decision to stop all quit the application; after "Update failed."
/// the flow's decision waits kFailureShownMs so that the text is seen.
class UpdaterWindow : public juce::DocumentWindow, public UpdateManager::IUpdateView, public juce::Timer
{
public:
    /// Creates the window (placed on the desktop, not yet visible), its panel, the hidden log
    /// window and the flow with its update manager. Texts are UTF-8 from the command line; an
    /// empty `server` means the built-in default.
    UpdaterWindow(const std::string& sku, const std::string& server, const std::string& affinity);
    ~UpdaterWindow() override;

    /// Seeds the product, asks the server and starts the download; then shows the window, centred
    /// and always on top, and starts the timer. Returns false, with nothing shown, when the product
    /// is unknown to the server or its download cannot start: the caller ends with exit code 1.
    virtual bool startUpdate();

    /// The periodic step of the flow.
    void timerCallback() override;
    /// "Launch Installer": the installer runs again with its own user interface.
    void launchInstallerClicked();
    /// Takes the window off the screen at once and asks the application to quit: the manager's
    /// shutdown that follows may still wait for a transfer to stop, unseen.
    void closeButtonPressed() override;

    /// The install succeeded: the product is to be relaunched after shutdown.
    bool IsRelaunchOnExit() const { return flow.IsRelaunchOnExit(); }

    UpdaterPanel& GetPanel() { return panel; }
    SecondaryWindow& GetLogWindow() { return logWindow; }

    // IUpdateView
    void ShowMessage(const std::string& message) override;
    void SetProgress(double progress) override;
    void ShowInstallerButtons() override;
    void SetLaunchInstallerEnabled(bool enabled) override;
    void StopBeingOnTop() override;
    /// Quits at once, or kFailureShownMs after the flow's first request when the update failed.
    void Quit() override;

    /// How long "Update failed." stays on screen before the window quits by itself.
    static constexpr juce::uint32 kFailureShownMs = 3000;

    static constexpr int kPanelWidth = 500;
    static constexpr int kPanelHeight = 120;
    static constexpr int kTitleBarHeight = 46;
    static constexpr juce::uint32 kBackgroundColour = 0xFFF7F7F7;

private:
    UpdaterPanel panel;
    SecondaryWindow logWindow;
    UpdateManager::UpdateFlow flow;
    // The bar shows an empty bar (no percentage) rather than a fraction.
    bool emptyBar = false;
    juce::uint32 failureShownSince = 0;  // millisecond counter at the first quit request after a failure
};

}  // namespace Veltrix::Updater
