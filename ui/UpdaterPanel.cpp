/*
 * Lays out a status label, a progress bar bound to the panel's own progress field and two buttons
 * added hidden. resized places them by fixed offsets, and buttonClicked runs the stored action of
 * the clicked button.
 */
#include "ui/UpdaterPanel.h"

namespace Veltrix::Updater
{

UpdaterPanel::UpdaterPanel(const juce::String& name, Action launchAction, Action quitAction)
    : juce::Component(name),
      messageLabel("message", {}),
      progressBar(progress),
      launchButton("Launch Installer"),
      quitButton("Quit"),
      onLaunchInstaller(std::move(launchAction)),
      onQuit(std::move(quitAction))
{
    messageLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(messageLabel);
    addAndMakeVisible(progressBar);
    addChildComponent(launchButton);
    addChildComponent(quitButton);
    launchButton.addListener(this);
    quitButton.addListener(this);
}

UpdaterPanel::~UpdaterPanel()
{
    launchButton.removeListener(this);
    quitButton.removeListener(this);
}

void UpdaterPanel::SetMessage(const juce::String& text)
{
    messageLabel.setText(text, juce::dontSendNotification);
}

void UpdaterPanel::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The bar is at most 40 pixels high, 25 pixels off the sides and bottom: at 500x120 it is 450
    // by 40 at y 55.
    const int barHeight = std::min(h / 2, 40);

    messageLabel.setFont(juce::Font(20.0f, juce::Font::plain));
    messageLabel.setBounds(0, 0, w, h / 2);
    progressBar.setBounds(25, h - barHeight - 25, w - 50, barHeight);
    // Both 110-pixel buttons are centred on the quarter and three-quarter points of the width.
    launchButton.setBounds(w / 4 - 55, h - 55, 110, 30);
    quitButton.setBounds(w * 3 / 4 - 55, h - 55, 110, 30);
}

void UpdaterPanel::buttonClicked(juce::Button* button)
{
    if (button == &launchButton)
    {
        if (onLaunchInstaller)
            onLaunchInstaller();
    }
    else if (button == &quitButton)
    {
        if (onQuit)
            onQuit();
    }
}

}  // namespace Veltrix::Updater
