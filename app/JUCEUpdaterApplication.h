#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace platform
{
class InstanceLock;
}

namespace Veltrix::Updater
{
class UpdaterLookAndFeel;
class UpdaterWindow;

/// The application object: reads the command line, installs the look and feel and starts the
/// updater window; at shutdown it remembers whether the product is to be relaunched.
class JUCEUpdaterApplication : public juce::JUCEApplication
{
public:
    JUCEUpdaterApplication();
    /// Deletes the look and feel, then the main window (each if still present).
    ~JUCEUpdaterApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    /// Several updaters may run at once.
    bool moreThanOneInstanceAllowed() override;

    /// Parses the command line (usage text and exit code 1 when it is not acceptable), takes the
    /// product's update lock (exit code 1 with "Another update of SKU is already running." when
    /// another updater holds it), installs the look and feel and starts the window. When the
    /// product is unknown to the server or its download cannot start, the application quits with
    /// exit code 1 before any window shows.
    void initialise(const juce::String& commandLine) override;
    /// Records the relaunch request and deletes the window (which ends the update manager).
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;

    /// The colour of the filled part of progress bars.
    static constexpr juce::uint32 kProgressColour = 0xFF00BCFA;

private:
    std::unique_ptr<platform::InstanceLock> updateLock;  // released last, after the window and its manager
    std::unique_ptr<UpdaterWindow> mainWindow;
    std::unique_ptr<UpdaterLookAndFeel> lookAndFeel;
};

}  // namespace Veltrix::Updater
