/*
 * Checks that a SecondaryWindow starts on the desktop but hidden, with a white background and no
 * content, that it has all three title-bar buttons with only the close button an
 * UpdaterCloseButton, and that pressing close hides the window without taking it off the desktop
 * or sending the quit message. UpdaterLookAndFeel is set as the desktop default around the
 * window's whole lifetime.
 */
#include <gtest/gtest.h>

#include "ui/SecondaryWindow.h"
#include "ui/UpdaterCloseButton.h"
#include "ui/UpdaterLookAndFeel.h"

namespace
{
using Veltrix::Updater::SecondaryWindow;
using Veltrix::Updater::UpdaterCloseButton;
using Veltrix::Updater::UpdaterLookAndFeel;

TEST(SecondaryWindowTest, IsPlacedOnTheDesktopHiddenAndClosingOnlyHidesIt)
{
    UpdaterLookAndFeel lookAndFeel;
    // Set before the window is built, so the window is created while this look and feel is the
    // desktop default.
    juce::Desktop::getInstance().setDefaultLookAndFeel(&lookAndFeel);
    {
        SecondaryWindow window("Log window");
        EXPECT_EQ(window.getName(), "Log window");
        EXPECT_TRUE(window.isOnDesktop());
        EXPECT_FALSE(window.isVisible());
        EXPECT_EQ(window.getBackgroundColour(), juce::Colours::white);
        EXPECT_EQ(window.getContentComponent(), nullptr);

        // All three title-bar buttons; only the close button is ours.
        ASSERT_NE(window.getCloseButton(), nullptr);
        ASSERT_NE(window.getMinimiseButton(), nullptr);
        ASSERT_NE(window.getMaximiseButton(), nullptr);
        EXPECT_NE(dynamic_cast<UpdaterCloseButton*>(window.getCloseButton()), nullptr);
        EXPECT_EQ(dynamic_cast<UpdaterCloseButton*>(window.getMinimiseButton()), nullptr);
        EXPECT_EQ(dynamic_cast<UpdaterCloseButton*>(window.getMaximiseButton()), nullptr);

        window.setVisible(true);
        window.closeButtonPressed();
        EXPECT_FALSE(window.isVisible());
        EXPECT_TRUE(window.isOnDesktop());
        // Closing must not ask the message loop to stop, so the application keeps running.
        EXPECT_FALSE(juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    }
    // The inner block has already destroyed the window, so the default is cleared before the look
    // and feel itself is destroyed when the test returns.
    juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
}

}  // namespace
