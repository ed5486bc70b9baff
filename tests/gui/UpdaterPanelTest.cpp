/*
 * Checks UpdaterPanel, a JUCE component that holds a message label, a progress bar and launch and
 * quit buttons, through its public members. The tests build panels from a name and two optional
 * actions, often left empty, and lay them out with setBounds so the assertions can read the child
 * bounds back. They cover the layout at several heights, the panel's starting state and child
 * order, and that each button click runs only its own action.
 */
#include <gtest/gtest.h>

#include "ui/UpdaterPanel.h"

namespace
{
using Veltrix::Updater::UpdaterPanel;

TEST(UpdaterPanelTest, LayoutFollowsThePanelHeight)
{
    // One expected layout. The panel is always 500 wide, so only the height changes, and each
    // rectangle is x, y, width, height.
    struct Case
    {
        int height;
        juce::Rectangle<int> label, bar, launch, quit;
    };
    // At 60 the label fills the top 30 and the bar and buttons overlap it at y 5. From 120 up, the
    // label takes half the height (60, then 100) and the bar sits below it with the buttons 10
    // lower. The buttons keep x 70 and 320 at every height.
    const Case cases[] = {
        {60, {0, 0, 500, 30}, {25, 5, 450, 30}, {70, 5, 110, 30}, {320, 5, 110, 30}},
        {120, {0, 0, 500, 60}, {25, 55, 450, 40}, {70, 65, 110, 30}, {320, 65, 110, 30}},
        {200, {0, 0, 500, 100}, {25, 135, 450, 40}, {70, 145, 110, 30}, {320, 145, 110, 30}},
    };
    for (const Case& c : cases)
    {
        // Each failure is tagged with the height, so the failing row can be told apart.
        SCOPED_TRACE(c.height);
        // A fresh panel for each height keeps one layout from leaking into the next.
        UpdaterPanel panel("main", {}, {});
        panel.setBounds(0, 0, 500, c.height);
        EXPECT_EQ(panel.messageLabel.getBounds(), c.label);
        EXPECT_EQ(panel.progressBar.getBounds(), c.bar);
        EXPECT_EQ(panel.launchButton.getBounds(), c.launch);
        EXPECT_EQ(panel.quitButton.getBounds(), c.quit);
        // The label font stays at 20 and regular weight at every height, so only positions follow
        // the panel's size.
        EXPECT_FLOAT_EQ(panel.messageLabel.getFont().getHeight(), 20.0f);
        EXPECT_FALSE(panel.messageLabel.getFont().isBold());
    }
}

TEST(UpdaterPanelTest, StartsWithTheStatusLineAndTheBarAndHiddenButtons)
{
    UpdaterPanel panel("main", {}, {});
    EXPECT_EQ(panel.getName(), "main");
    EXPECT_EQ(panel.messageLabel.getName(), "message");
    EXPECT_EQ(panel.messageLabel.getJustificationType(), juce::Justification(juce::Justification::centred));
    EXPECT_EQ(panel.launchButton.getButtonText(), "Launch Installer");
    EXPECT_EQ(panel.quitButton.getButtonText(), "Quit");
    EXPECT_TRUE(panel.messageLabel.isVisible());
    EXPECT_TRUE(panel.progressBar.isVisible());
    EXPECT_FALSE(panel.launchButton.isVisible());
    EXPECT_FALSE(panel.quitButton.isVisible());
    // ASSERT rather than EXPECT, because the index checks below assume exactly four children in
    // this order.
    ASSERT_EQ(panel.getNumChildComponents(), 4);
    EXPECT_EQ(panel.getChildComponent(0), &panel.messageLabel);
    EXPECT_EQ(panel.getChildComponent(1), &panel.progressBar);
    EXPECT_EQ(panel.getChildComponent(2), &panel.launchButton);
    EXPECT_EQ(panel.getChildComponent(3), &panel.quitButton);

    // SetMessage writes the text straight into the label, so the change can be read back at once.
    panel.SetMessage("Downloading latest version...");
    EXPECT_EQ(panel.messageLabel.getText(), "Downloading latest version...");
}

TEST(UpdaterPanelTest, ClicksReachOnlyTheirOwnAction)
{
    int launches = 0;
    int quits = 0;
    // Both actions count into locals captured by reference, so the counters show which action ran.
    UpdaterPanel both(
        "main", [&] { ++launches; }, [&] { ++quits; });
    // buttonClicked is called directly, as the button listener callback would be, so no real mouse
    // event is needed.
    both.buttonClicked(&both.launchButton);
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(quits, 0);
    both.buttonClicked(&both.quitButton);
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(quits, 1);

    // A quit click without a quit action does nothing and does not fall through to the launch action.
    UpdaterPanel launchOnly("main", [&] { ++launches; }, {});
    // The launch count stays at 1, which shows the quit click ran no action at all.
    launchOnly.buttonClicked(&launchOnly.quitButton);
    EXPECT_EQ(launches, 1);

    // A button the panel does not own must reach neither action.
    juce::TextButton stranger("other");
    both.buttonClicked(&stranger);
    EXPECT_EQ(launches, 1);
    EXPECT_EQ(quits, 1);
}

}  // namespace
