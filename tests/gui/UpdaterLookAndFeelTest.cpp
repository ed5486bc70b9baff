/*
 * Draws single UpdaterLookAndFeel calls into transparent off-screen ARGB images and checks the
 * pixels: the progress bar's clamping and two-colour text, button-background corners and hover,
 * the close button's cross, and the flat title bar. Each fixture helper builds a plain JUCE
 * component, sizes it, and makes exactly one look-and-feel call into a fresh image. FindPixels
 * reduces an image region to the bounding box of the pixels matching a predicate, and the tests
 * compare exact colours, those boxes, or summed alpha.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ui/UpdaterCloseButton.h"
#include "ui/UpdaterLookAndFeel.h"

namespace
{
using Veltrix::Updater::UpdaterCloseButton;
using Veltrix::Updater::UpdaterLookAndFeel;

// Two colours that the look and feel never uses for text, so any pixel matching neither belongs to
// the text.
const juce::Colour kBarBackground(0xFF808080);
const juce::Colour kBarForeground(0xFF00BCFA);

struct PixelBox
{
    // The start values make the first match set all four bounds; right stays -1 only when nothing
    // matched.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    int width() const { return right - left + 1; }
    // For a box from x 90 to 110 this gives 200, compared against twice the expected centre of
    // 100.
    int centreX2() const { return left + right; }  // twice the centre, to stay integral
};

// Bounding box of the pixels for which `match` holds.
template <typename Pred>
PixelBox FindPixels(const juce::Image& image, juce::Rectangle<int> area, Pred match)
{
    PixelBox box;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (match(image.getPixelAt(x, y)))
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Only fully opaque white counts, so antialiased text edges blended with the bar colours are not
// taken for white text.
bool IsPureWhite(juce::Colour c)
{
    return c.getARGB() == 0xFFFFFFFF;
}
bool IsDark(juce::Colour c)
{
    // Brightness below 0.2 catches black text and its darker antialiased edges, but neither bar
    // colour.
    return c.getBrightness() < 0.2f;
}

class UpdaterLookAndFeelTest : public testing::Test
{
protected:
    UpdaterLookAndFeel lookAndFeel;

    juce::Image DrawBar(double value, const juce::String& text, int width = 200, int height = 30)
    {
        // The bar only carries the two colours; the value is passed to drawProgressBar directly,
        // so the bar's own value is not read.
        juce::ProgressBar bar(value);
        bar.setColour(juce::ProgressBar::backgroundColourId, kBarBackground);
        bar.setColour(juce::ProgressBar::foregroundColourId, kBarForeground);
        // Cleared to transparent, so every pixel the call does not touch keeps alpha 0.
        juce::Image image(juce::Image::ARGB, width, height, true);
        juce::Graphics g(image);
        lookAndFeel.drawProgressBar(g, bar, width, height, value, text);
        return image;
    }

    juce::Image DrawButton(juce::TextButton& button, juce::Colour colour, bool over = false)
    {
        // At least 1 by 1 in each direction, since a button may have no size yet.
        juce::Image image(juce::Image::ARGB, std::max(1, button.getWidth()), std::max(1, button.getHeight()),
                          true);
        juce::Graphics g(image);
        // The last argument draws the button as not pressed.
        lookAndFeel.drawButtonBackground(g, button, colour, over, false);
        return image;
    }
};

TEST_F(UpdaterLookAndFeelTest, ProgressOutsideRangeIsClampedWithoutAnimation)
{
    // -1 (the window's busy value): an empty bar; its text is white everywhere.
    juce::Image busy = DrawBar(-1.0, {});
    // A negative value draws no fill and no animation: every pixel is the background colour.
    EXPECT_TRUE(
        FindPixels(busy, busy.getBounds(), [](juce::Colour c) { return c != kBarBackground; }).empty());

    juce::Image busyText = DrawBar(-1.0, "WWWWWW");
    EXPECT_FALSE(FindPixels(busyText, busyText.getBounds(), IsPureWhite).empty());
    EXPECT_TRUE(FindPixels(busyText, busyText.getBounds(), IsDark).empty());
    EXPECT_TRUE(FindPixels(busyText, busyText.getBounds(), [](juce::Colour c) { return c == kBarForeground; })
                    .empty());

    // 1.7: a full bar, and all of its text is black.
    juce::Image full = DrawBar(1.7, "WWWWWW");
    // 1.7 is clamped to 1, so even the far corner pixels are filled.
    EXPECT_EQ(full.getPixelAt(0, 0), kBarForeground);
    EXPECT_EQ(full.getPixelAt(199, 29), kBarForeground);
    EXPECT_FALSE(FindPixels(full, full.getBounds(), IsDark).empty());
    // No near-white, unsaturated pixel may appear once the whole bar is filled.
    EXPECT_TRUE(FindPixels(full, full.getBounds(),
                           [](juce::Colour c)
                           { return c.getBrightness() > 0.99f && c.getSaturation() < 0.01f; })
                    .empty());
}

TEST_F(UpdaterLookAndFeelTest, TextIsBlackOverTheFilledPartAndWhiteOverTheRest)
{
    juce::Image image = DrawBar(0.5, "WWWWWWWWWWWW");
    // Value 0.5 of a 200 pixel bar fills columns 0 to 99.
    const juce::Rectangle<int> filled(0, 0, 100, 30);
    const juce::Rectangle<int> rest(100, 0, 100, 30);

    EXPECT_EQ(image.getPixelAt(1, 1), kBarForeground);
    EXPECT_EQ(image.getPixelAt(198, 1), kBarBackground);
    EXPECT_FALSE(FindPixels(image, filled, IsDark).empty());
    EXPECT_TRUE(FindPixels(image, filled, IsPureWhite).empty());
    EXPECT_FALSE(FindPixels(image, rest, IsPureWhite).empty());
    EXPECT_TRUE(FindPixels(image, rest, IsDark).empty());

    // The text is centred on the whole bar (bold, 45% of the height).
    PixelBox text = FindPixels(image, image.getBounds(),
                               [](juce::Colour c) { return c != kBarForeground && c != kBarBackground; });
    ASSERT_FALSE(text.empty());
    EXPECT_NEAR(text.centreX2(), 200, 4);
    // 30 * 45 / 100 is 13 in integer arithmetic, so the glyphs may span at most 15 rows.
    EXPECT_LE(text.bottom - text.top + 1, 30 * 45 / 100 + 2);
}

TEST_F(UpdaterLookAndFeelTest, ButtonBackgroundCornersFollowConnectedEdges)
{
    const juce::Colour colour(0xFF2060A0);
    struct Case
    {
        int flags;
        bool topLeftSquare, topRightSquare, bottomLeftSquare, bottomRightSquare;
    };
    // Each connected edge squares the two corners on that side; left plus bottom squares three,
    // leaving only the top-right corner rounded.
    const Case cases[] = {
        {0, false, false, false, false},
        {juce::Button::ConnectedOnLeft, true, false, true, false},
        {juce::Button::ConnectedOnRight, false, true, false, true},
        {juce::Button::ConnectedOnTop, true, true, false, false},
        {juce::Button::ConnectedOnBottom, false, false, true, true},
        {juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnBottom, true, false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        juce::TextButton button("b");
        button.setSize(40, 20);
        button.setConnectedEdges(c.flags);
        juce::Image image = DrawButton(button, colour);
        // The rectangle runs from 0.5 to size - 0.5, so a square corner half-covers the corner pixel
        // while a corner rounded with radius 4 leaves it empty.
        auto covered = [&](int x, int y) { return image.getPixelAt(x, y).getAlpha() > 0; };
        EXPECT_EQ(covered(0, 0), c.topLeftSquare);
        EXPECT_EQ(covered(39, 0), c.topRightSquare);
        EXPECT_EQ(covered(0, 19), c.bottomLeftSquare);
        EXPECT_EQ(covered(39, 19), c.bottomRightSquare);
        // The middle pixel shows that the unhovered background is filled with exactly the given
        // colour.
        EXPECT_EQ(image.getPixelAt(20, 10), colour);
    }
}

TEST_F(UpdaterLookAndFeelTest, ButtonBackgroundBrightensOnHoverAndSkipsDegenerateSizes)
{
    const juce::Colour colour(0xFF2060A0);
    juce::TextButton button("b");
    button.setSize(40, 20);
    // Hovering fills with the colour brightened by 0.4.
    EXPECT_EQ(DrawButton(button, colour, true).getPixelAt(20, 10), colour.brighter(0.4f));

    // A width or height of 1 must draw nothing at all, not even antialiased pixels.
    for (auto size : {std::make_pair(1, 20), std::make_pair(40, 1), std::make_pair(1, 1)})
    {
        juce::TextButton thin("thin");
        thin.setSize(size.first, size.second);
        juce::Image image = DrawButton(thin, colour);
        EXPECT_TRUE(
            FindPixels(image, image.getBounds(), [](juce::Colour c) { return c.getAlpha() > 0; }).empty());
    }
}

class CloseButtonTest : public UpdaterLookAndFeelTest
{
protected:
    // Returns a blank image when the created button is not an UpdaterCloseButton, so the pixel
    // checks fail instead of dereferencing null.
    juce::Image Paint(bool over, bool down)
    {
        std::unique_ptr<juce::Button> button(
            lookAndFeel.createDocumentWindowButton(juce::DocumentWindow::closeButton));
        auto* close = dynamic_cast<UpdaterCloseButton*>(button.get());
        juce::Image image(juce::Image::ARGB, 100, 60, true);
        if (close == nullptr)
            return image;
        // 100 by 60 gives the r of 30 used by the expectations below.
        close->setSize(100, 60);
        juce::Graphics g(image);
        close->paintButton(g, over, down);
        return image;
    }
};

TEST_F(CloseButtonTest, TheLookAndFeelCreatesACloseButtonOnlyForTheCloseSlot)
{
    std::unique_ptr<juce::Button> close(
        lookAndFeel.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    ASSERT_NE(dynamic_cast<UpdaterCloseButton*>(close.get()), nullptr);
    EXPECT_EQ(close->getName(), "close");
    // The other title-bar slots still get a button, just not the updater's close button.
    for (int type : {juce::DocumentWindow::minimiseButton, juce::DocumentWindow::maximiseButton})
    {
        std::unique_ptr<juce::Button> other(lookAndFeel.createDocumentWindowButton(type));
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(dynamic_cast<UpdaterCloseButton*>(other.get()), nullptr);
    }
}

TEST_F(CloseButtonTest, CrossIsCentredBlackAndShrinksWhenPressed)
{
    // r = min(50, 30) = 30: the cross fits a square of side 0.715 r = 21.45 (0.66 r = 19.8 pressed)
    // centred on (50, 30).
    auto covered = [](juce::Colour c) { return c.getAlpha() > 0; };
    // Summing alpha counts partly covered edge pixels in part, so the comparison does not depend
    // on where antialiasing rounds.
    auto coverage = [](const juce::Image& image)
    {
        double sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                sum += image.getPixelAt(x, y).getFloatAlpha();
        return sum;
    };
    juce::Image normal = Paint(false, false);
    PixelBox box = FindPixels(normal, normal.getBounds(), covered);
    ASSERT_FALSE(box.empty());
    EXPECT_NEAR(box.width(), 21.45, 2);
    EXPECT_NEAR(box.bottom - box.top + 1, 21.45, 2);
    // Centre x of 50 doubles to 100; the next line does the same for centre y of 30, giving 60.
    EXPECT_NEAR(box.centreX2(), 100, 2);
    EXPECT_NEAR(box.top + box.bottom, 60, 2);
    EXPECT_EQ(normal.getPixelAt(50, 30), juce::Colours::black);
    EXPECT_EQ(normal.getPixelAt(50, 22).getAlpha(), 0);  // between the arms: no background drawn
    EXPECT_EQ(normal.getPixelAt(2, 2).getAlpha(), 0);

    // Pressed: the same cross at (0.66 / 0.715)^2 of the area.
    juce::Image pressed = Paint(false, true);
    // 0.66² / 0.715² = 0.4356 / 0.5112, about 0.852, with 0.03 of slack.
    EXPECT_NEAR(coverage(pressed) / coverage(normal), (0.66 * 0.66) / (0.715 * 0.715), 0.03);
    EXPECT_EQ(pressed.getPixelAt(50, 30), juce::Colours::black);

    // Hovering changes the cross from black to this grey.
    EXPECT_EQ(Paint(true, false).getPixelAt(50, 30), juce::Colour(0xFF5F5F5F));
}

class TitleBarTest : public UpdaterLookAndFeelTest
{
protected:
    juce::Image Draw(const juce::String& name, int titleSpaceX, int titleSpaceW, bool onLeft)
    {
        // Only a close button and not added to the desktop; the window serves only as the
        // component the title bar is drawn for.
        juce::DocumentWindow window(name, juce::Colour(0xFFF7F7F7), juce::DocumentWindow::closeButton, false);
        window.setSize(500, 166);
        juce::Image image(juce::Image::ARGB, 500, 46, true);
        juce::Graphics g(image);
        // No icon image is passed.
        lookAndFeel.drawDocumentWindowTitleBar(window, g, 500, 46, titleSpaceX, titleSpaceW, nullptr, onLeft);
        return image;
    }
};

TEST_F(TitleBarTest, FlatBarWithTheTitleCentredOnTheWindow)
{
    const juce::Colour fill = juce::Colour(0xFFF7F7F7).contrasting(0.02f);  // the window is not active
    // The title is expected in the same place whether the buttons sit on the left or the right.
    for (bool onLeft : {false, true})
    {
        juce::Image image = Draw("Auto Update", 4, 450, onLeft);
        EXPECT_EQ(image.getPixelAt(1, 1), fill);
        EXPECT_EQ(image.getPixelAt(498, 44), fill);
        PixelBox text = FindPixels(image, image.getBounds(), [&](juce::Colour c) { return c != fill; });
        ASSERT_FALSE(text.empty());
        // The title space 4 to 454 has its centre at 229, but the text must centre on 250, the
        // middle of the 500 pixel window.
        EXPECT_NEAR(text.centreX2(), 500, 4);
        // Vertical centre 23 of the 46 pixel bar, doubled.
        EXPECT_NEAR(text.top + text.bottom, 46, 6);
        EXPECT_LE(text.bottom - text.top + 1, 19);  // bold, 40% of 46
        // Text is drawn in this contrasting colour; at least one pixel must match it exactly.
        const juce::Colour textColour = juce::Colour(0xFFF7F7F7).contrasting(0.4f);
        EXPECT_FALSE(
            FindPixels(image, image.getBounds(), [&](juce::Colour c) { return c == textColour; }).empty());
    }
}

TEST_F(TitleBarTest, ATitleWiderThanTheTitleSpaceIsShortenedAndStaysCentred)
{
    const juce::Colour fill = juce::Colour(0xFFF7F7F7).contrasting(0.02f);
    // A 120 pixel title space starting at 0; the shortened text is expected within 120 pixels
    // centred on the window instead.
    juce::Image image = Draw("A window name far too long to fit into the title space", 0, 120, false);
    PixelBox text = FindPixels(image, image.getBounds(), [&](juce::Colour c) { return c != fill; });
    ASSERT_FALSE(text.empty());
    // The text must stay between 250 - 60 and 250 + 60, with one pixel of slack on each side.
    EXPECT_GE(text.left, 250 - 60 - 1);
    EXPECT_LE(text.right, 250 + 60 + 1);
    EXPECT_NEAR(text.centreX2(), 500, 30);  // the ellipsis may leave a little room at the end
}

}  // namespace
