// GoogleTest entry for the GUI tests: the JUCE GUI layer must be up (message manager,
// default look and feel) for as long as the tests create components.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::JUCEApplicationBase* NoApplication()
{
    return nullptr;
}
}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Behave like the updater process: JUCE installs its tolerant X error handlers only for a
    // standalone application, and a bare X server without a window manager lacks some atoms.
    juce::JUCEApplicationBase::createInstance = &NoApplication;
    juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
