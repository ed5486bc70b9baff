/*
 * Checks UpdaterWindow, the top-level update window, against a server address on loopback port 1,
 * so a started update cannot reach its server. The fixture makes UpdaterLookAndFeel the desktop
 * default for each test. The tests check how the window and its log window are created, that a
 * failed start leaves everything hidden, and how the window hands messages, progress, buttons and
 * the always-on-top state to its panel.
 */
#include <gtest/gtest.h>

#include "ui/UpdaterCloseButton.h"
#include "ui/UpdaterLookAndFeel.h"
#include "ui/UpdaterWindow.h"

namespace
{
using Veltrix::Updater::UpdaterCloseButton;
using Veltrix::Updater::UpdaterLookAndFeel;
using Veltrix::Updater::UpdaterWindow;

class UpdaterWindowTest : public testing::Test
{
protected:
    UpdaterLookAndFeel lookAndFeel;
    // Set as the desktop default before any window is built, so every component created in the
    // test uses it.
    void SetUp() override { juce::Desktop::getInstance().setDefaultLookAndFeel(&lookAndFeel); }
    // Cleared before the fixture's lookAndFeel member is destroyed, so the desktop never keeps a
    // pointer to a dead object.
    void TearDown() override { juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr); }
};

TEST_F(UpdaterWindowTest, IsCreatedHiddenWithItsHiddenLogWindow)
{
    UpdaterWindow window("demo", "http://127.0.0.1:1", "");
    EXPECT_EQ(window.getName(), "Auto Update");
    // The window already has a desktop peer but has not been shown.
    EXPECT_TRUE(window.isOnDesktop());
    EXPECT_FALSE(window.isVisible());
    ASSERT_NE(window.getCloseButton(), nullptr);
    // The close button is the custom UpdaterCloseButton. The window has no minimise or maximise
    // button.
    EXPECT_NE(dynamic_cast<UpdaterCloseButton*>(window.getCloseButton()), nullptr);
    EXPECT_EQ(window.getMinimiseButton(), nullptr);
    EXPECT_EQ(window.getMaximiseButton(), nullptr);
    EXPECT_EQ(window.GetPanel().getName(), "main");

    // The log window is also created on the desktop and hidden, next to the main window.
    EXPECT_EQ(window.GetLogWindow().getName(), "Log window");
    EXPECT_TRUE(window.GetLogWindow().isOnDesktop());
    EXPECT_FALSE(window.GetLogWindow().isVisible());
}

TEST_F(UpdaterWindowTest, AStartThatCannotReachTheServerShowsNothing)
{
    UpdaterWindow window("demo", "http://127.0.0.1:1", "");
    // The failed start returns false, leaves the window hidden and never starts its timer.
    EXPECT_FALSE(window.startUpdate());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isTimerRunning());
}

TEST_F(UpdaterWindowTest, ShowsWhatTheFlowAsksFor)
{
    UpdaterWindow window("demo", "http://127.0.0.1:1", "");
    auto& panel = window.GetPanel();

    // Every call below goes through the window and is read back from its panel.
    window.ShowMessage("Install in progress...");
    EXPECT_EQ(panel.messageLabel.getText(), "Install in progress...");
    // An empty bar is a value the framework does not animate.
    window.SetProgress(-1.0);
    EXPECT_EQ(panel.progress, 0.0);
    window.SetProgress(0.25);
    // A value inside 0 to 1 is stored as given.
    EXPECT_EQ(panel.progress, 0.25);

    // Switches the panel from progress to a choice: the bar is hidden, both buttons are shown and
    // the label stays.
    window.ShowInstallerButtons();
    EXPECT_FALSE(panel.progressBar.isVisible());
    EXPECT_TRUE(panel.launchButton.isVisible());
    EXPECT_TRUE(panel.quitButton.isVisible());
    EXPECT_TRUE(panel.messageLabel.isVisible());

    // Always-on-top is turned on first, so StopBeingOnTop has something to undo.
    window.setAlwaysOnTop(true);
    window.StopBeingOnTop();
    EXPECT_FALSE(window.isAlwaysOnTop());
}

}  // namespace
