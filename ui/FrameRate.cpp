#include "ui/FrameRate.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Veltrix::Updater
{
void LimitFrameRate(double hz)
{
    // The display list is the framework's own, open for reading and writing; it only hands it
    // out as const.
    auto& displays = const_cast<juce::Displays&>(juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        if (!display.verticalFrequencyHz || *display.verticalFrequencyHz > hz)
            display.verticalFrequencyHz = hz;
}
}  // namespace Veltrix::Updater
