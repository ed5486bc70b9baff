/*
 * Builds a white document window with all title-bar buttons, added to the desktop; closing only
 * hides it.
 */
#include "ui/SecondaryWindow.h"

namespace Veltrix::Updater
{

SecondaryWindow::SecondaryWindow(const juce::String& title)
    : juce::DocumentWindow(title, juce::Colours::white, juce::DocumentWindow::allButtons, true)
{
}

void SecondaryWindow::closeButtonPressed()
{
    setVisible(false);
}

}  // namespace Veltrix::Updater
