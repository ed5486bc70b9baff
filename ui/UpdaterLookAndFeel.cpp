/*
 * Overrides four LookAndFeel_V3 routines for a flat look: button backgrounds, document-window
 * title bars, the window's close button and progress bars. Each routine paints only through the
 * Graphics it is given, with colours looked up on the component or window being drawn. The close
 * button is built here as an UpdaterCloseButton around a cross path in a unit square, which the
 * button scales to its own size.
 */
#include "ui/UpdaterLookAndFeel.h"

#include "ui/UpdaterCloseButton.h"

namespace Veltrix::Updater
{

void UpdaterLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool isMouseOverButton,
                                              bool isButtonDown)
{
    juce::Colour colour = backgroundColour;
    if (isMouseOverButton || isButtonDown)
        colour = colour.brighter(0.4f);

    // One pixel is kept off the size so that the outline, offset by half a pixel, lies on pixel
    // centres; a 1-pixel-wide button gives width 0 and draws nothing.
    const float width = (float)button.getWidth() - 1.0f;
    const float height = (float)button.getHeight() - 1.0f;
    if (width <= 0.0f || height <= 0.0f)
        return;

    const bool flatLeft = button.isConnectedOnLeft();
    const bool flatRight = button.isConnectedOnRight();
    const bool flatTop = button.isConnectedOnTop();
    const bool flatBottom = button.isConnectedOnBottom();
    const float cornerSize = 4.0f;

    juce::Path outline;
    // The four flags are top-left, top-right, bottom-left and bottom-right: a corner stays round
    // only when neither of its two edges is connected.
    outline.addRoundedRectangle(0.5f, 0.5f, width, height, cornerSize, cornerSize, !(flatLeft || flatTop),
                                !(flatRight || flatTop), !(flatLeft || flatBottom),
                                !(flatRight || flatBottom));
    g.setColour(colour);
    g.fillPath(outline);
}

void UpdaterLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w,
                                                    int h, int /*titleSpaceX*/, int titleSpaceW,
                                                    const juce::Image* icon, bool /*drawTitleTextOnLeft*/)
{
    const bool active = window.isActiveWindow();
    const juce::Colour background = window.findColour(juce::ResizableWindow::backgroundColourId);

    g.setColour(background.contrasting(active ? 0.05f : 0.02f));
    g.fillRect(0, 0, w, h);

    const juce::Font font((float)h * 0.4f, juce::Font::bold);
    g.setFont(font);

    int textW = (int)font.getStringWidthFloat(window.getName());
    int iconW = 0;
    int iconH = 0;
    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = (int)font.getHeight();
        // The icon is scaled to the font height, keeping its aspect, plus a 4-pixel gap: a 32x32
        // icon with title height 46 gives font height 18.4, so iconH 18 and iconW 22.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }
    // The sum is clipped to the title space, then the icon width is taken back out, so only the
    // text's own width is centred on the window.
    textW = std::min(textW + iconW, titleSpaceW);

    if (icon != nullptr && icon->getHeight() > 0)
    {
        g.setOpacity(active ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, 25, (h - iconH) / 2, iconW, iconH, juce::RectanglePlacement::centred, false);
        textW -= iconW;
    }

    if (window.isColourSpecified(juce::DocumentWindow::textColourId) ||
        isColourSpecified(juce::DocumentWindow::textColourId))
        g.setColour(window.findColour(juce::DocumentWindow::textColourId));
    else
        g.setColour(background.contrasting(active ? 0.7f : 0.4f));

    g.drawText(window.getName(), (window.getWidth() - textW) / 2, 0, textW, h,
               juce::Justification::centredLeft, true);
}

juce::Button* UpdaterLookAndFeel::createDocumentWindowButton(int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
    {
        juce::Path cross;
        cross.addLineSegment(juce::Line<float>(0.0f, 0.0f, 1.0f, 1.0f), 0.168f);
        cross.addLineSegment(juce::Line<float>(1.0f, 0.0f, 0.0f, 1.0f), 0.168f);
        return new UpdaterCloseButton(cross);
    }
    return juce::LookAndFeel_V3::createDocumentWindowButton(buttonType);
}

void UpdaterLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                         double progress, const juce::String& textToShow)
{
    g.fillAll(bar.findColour(juce::ProgressBar::backgroundColourId));

    double p = progress;
    if (p > 1.0)
        p = 1.0;
    if (!(p > 0.0))
        p = 0.0;

    // Width 200 at progress 0.25 fills 50 pixels; a NaN progress fails p > 0 above and becomes 0.
    const int filledWidth = (int)(width * p);
    g.setColour(bar.findColour(juce::ProgressBar::foregroundColourId));
    g.fillRect(0, 0, filledWidth, height);

    if (textToShow.isEmpty())
        return;

    g.setFont(juce::Font((float)height * 0.45f, juce::Font::bold));

    g.saveState();
    // The text is drawn twice under complementary clips: black over the filled part, then white
    // over the rest.
    g.reduceClipRegion(0, 0, filledWidth, height);
    g.setColour(juce::Colours::black);
    g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    g.restoreState();

    g.saveState();
    g.reduceClipRegion(filledWidth, 0, (int)((1.0 - p) * width), height);
    g.setColour(juce::Colours::white);
    g.drawText(textToShow, 0, 0, width, height, juce::Justification::centred, false);
    g.restoreState();
}

}  // namespace Veltrix::Updater
