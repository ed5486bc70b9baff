#include "ui/UpdaterWindow.h"

#include "ui/QueuedWindowEvents.h"

namespace Veltrix::Updater
{

UpdaterWindow::UpdaterWindow(const std::string& sku, const std::string& server, const std::string& affinity)
    : juce::DocumentWindow("Auto Update", juce::Colour(kBackgroundColour), juce::DocumentWindow::closeButton,
                           true),
      panel(
          "main", [this] { launchInstallerClicked(); }, [this] { closeButtonPressed(); }),
      logWindow("Log window"),
      flow(*this, sku, server, affinity)
{
}

UpdaterWindow::~UpdaterWindow()
{
    stopTimer();
    clearContentComponent();
}

bool UpdaterWindow::startUpdate()
{
    panel.setBounds(0, 0, kPanelWidth, kPanelHeight);
    setBackgroundColour(juce::Colour(kBackgroundColour));

    if (!flow.startUpdate())
        return false;

    // Bare X servers have no window manager: the look and feel draws the title bar.
    setUsingNativeTitleBar(false);
    setTitleBarHeight(kTitleBarHeight);
    setTitleBarTextCentred(true);

    setContentNonOwned(&panel, true);
    centreWithSize(getWidth(), getHeight());
    // Before showing: on X11 changing this flag re-creates the window, which would map it twice.
    setAlwaysOnTop(true);
    setVisible(true);
    toFront(true);

    startTimer(UpdateManager::UpdateFlow::kTimerIntervalMs);
    return true;
}

void UpdaterWindow::timerCallback()
{
    // An idle window (a stalled download repaints nothing) would otherwise sit on a close request.
    DispatchQueuedWindowEvents();
    flow.timerCallback();
}

void UpdaterWindow::launchInstallerClicked()
{
    flow.launchInstallerClicked();
}

void UpdaterWindow::closeButtonPressed()
{
    // Nothing more is decided once the user has closed the window.
    stopTimer();
    // Destroying the native window waits until the display has it gone.
    setVisible(false);
    removeFromDesktop();
    juce::JUCEApplicationBase::quit();
}

void UpdaterWindow::ShowMessage(const std::string& message)
{
    panel.SetMessage(juce::String::fromUTF8(message.c_str()));
}

void UpdaterWindow::SetProgress(double progress)
{
    // The framework's bar repaints every 30 ms while its value is below 0 (its animated
    // "indeterminate" look, which the look and feel draws as an empty bar anyway): an empty bar is
    // shown as 0 without its percentage instead, and the bar repaints only when the value changes.
    const bool empty = progress < 0.0;
    if (empty != emptyBar)
    {
        emptyBar = empty;
        if (empty)
            panel.progressBar.setTextToDisplay({});
        else
            panel.progressBar.setPercentageDisplay(true);
    }
    panel.progress = empty ? 0.0 : progress;
}

void UpdaterWindow::ShowInstallerButtons()
{
    panel.progressBar.setVisible(false);
    panel.launchButton.setEnabled(true);
    panel.launchButton.setVisible(true);
    panel.quitButton.setVisible(true);
}

void UpdaterWindow::SetLaunchInstallerEnabled(bool enabled)
{
    panel.launchButton.setEnabled(enabled);
}

void UpdaterWindow::StopBeingOnTop()
{
    setAlwaysOnTop(false);
}

void UpdaterWindow::Quit()
{
    if (!flow.IsUpdateFailed())
    {
        closeButtonPressed();
        return;
    }
    // The flow asks on every tick; the first request starts the time the text stays up.
    const juce::uint32 now = juce::Time::getMillisecondCounter();
    if (failureShownSince == 0)
        failureShownSince = now == 0 ? 1 : now;
    else if (now - failureShownSince >= kFailureShownMs)
        closeButtonPressed();
}

}  // namespace Veltrix::Updater
