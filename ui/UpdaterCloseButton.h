#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Veltrix::Updater
{

/// The title-bar close button: a black cross with no background, grey while hovered and slightly
/// smaller while pressed.
class UpdaterCloseButton : public juce::Button
{
public:
    /// `cross` is the shape to draw, in any coordinates; it is scaled to fit the button.
    explicit UpdaterCloseButton(const juce::Path& cross);
    ~UpdaterCloseButton() override;

    void paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Path crossShape;
};

}  // namespace Veltrix::Updater
