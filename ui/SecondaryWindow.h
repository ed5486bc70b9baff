#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Veltrix::Updater
{

/// A second top-level window ("Log window") that the updater window keeps hidden for its whole
/// life. It is placed on the desktop with all three title-bar buttons but never made visible and
/// never given content; closing it only hides it.
class SecondaryWindow : public juce::DocumentWindow
{
public:
    explicit SecondaryWindow(const juce::String& title);

    /// Hides the window; it neither destroys it nor quits the application.
    void closeButtonPressed() override;
};

}  // namespace Veltrix::Updater
