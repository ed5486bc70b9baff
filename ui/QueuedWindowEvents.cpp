// The X library's declarations are wanted here only: they come with the framework's own header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "ui/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace Veltrix::Updater
{
void DispatchQueuedWindowEvents()
{
#if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    auto* x11 = juce::X11Symbols::getInstance();
    bool waiting = false;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        waiting = x11->xEventsQueued(display, QueuedAlready) > 0;
    }
    if (waiting)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(x11->xConnectionNumber(display));
#endif
}
}  // namespace Veltrix::Updater
