// The one translation unit that owns the JUCE modules; their own .cpp files are
// added to this target by the JUCE CMake package.
#include <juce_gui_basics/juce_gui_basics.h>
