#pragma once

namespace Veltrix::Updater
{
/// Hands the framework the window-system events that the X library has already read from the
/// display connection but nobody has dispatched. The framework dispatches events only when the
/// connection becomes readable; an event read along with a reply during painting then waits
/// for the next unrelated event, which may never come while the window is idle (a close request
/// during a stalled download stayed unanswered). Call it from a timer on the message thread;
/// it does nothing when nothing is waiting or on other platforms.
void DispatchQueuedWindowEvents();
}  // namespace Veltrix::Updater
