#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Veltrix::Updater
{

/// The updater's flat appearance: flat rounded buttons, a flat title bar with the title centred
/// on the whole window, a black cross as the close button, and progress-bar text that is black
/// over the filled part and white over the rest. Everything not overridden here is LookAndFeel_V3.
class UpdaterLookAndFeel : public juce::LookAndFeel_V3
{
public:
    /// Fills a rounded rectangle (radius 4) in the background colour, brightened while hovered or
    /// down; corners on connected edges stay square. Buttons 1 pixel wide or high draw nothing.
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;

    /// A flat bar in the window's background colour, slightly contrasted, with the bold title
    /// centred on the window's width (the title space and the left flag are ignored on purpose).
    void drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                    int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                    bool drawTitleTextOnLeft) override;

    /// An UpdaterCloseButton for the close button; the framework's buttons for the others.
    juce::Button* createDocumentWindowButton(int buttonType) override;

    /// A flat bar without animation: values outside 0..1 are clamped (so -1 shows an empty bar).
    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;
};

}  // namespace Veltrix::Updater
