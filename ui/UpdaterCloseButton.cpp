/*
 * Draws the stored cross path scaled into a square centred on the button, black or brightened
 * while hovered, with no background.
 */
#include "ui/UpdaterCloseButton.h"

namespace Veltrix::Updater
{

UpdaterCloseButton::UpdaterCloseButton(const juce::Path& cross) : juce::Button("close"), crossShape(cross) {}

UpdaterCloseButton::~UpdaterCloseButton() = default;

void UpdaterCloseButton::paintButton(juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    const float cx = (float)getWidth() / 2.0f;
    const float cy = (float)getHeight() / 2.0f;
    const float r = std::min(cx, cy);
    // The side is 71.5% of half the smaller dimension, 66% while pressed: a 30-pixel button gives
    // r = 15 and a side of about 10.7.
    const float side = (isButtonDown ? 0.66f : 0.715f) * r;

    juce::Colour colour = juce::Colours::black;
    if (isMouseOverButton)
        colour = colour.brighter(0.6f);
    g.setColour(colour);

    const juce::Rectangle<float> square(cx - side / 2.0f, cy - side / 2.0f, side, side);
    g.fillPath(crossShape, crossShape.getTransformToScaleToFit(square, true));
}

}  // namespace Veltrix::Updater
