/*
 * Waits on its own thread until a deadline, then runs an action, unless the destructor cancels
 * first.
 */
#include "web/AbortTimer.h"

namespace Veltrix::UpdateManager
{
AbortTimer::AbortTimer(std::chrono::steady_clock::time_point when, std::function<void()> action)
{
    thread = std::thread(
        [this, when, action = std::move(action)]
        {
            std::unique_lock<std::mutex> lock(mutex);
            // This is true only when cancel was set; the predicate also absorbs spurious wake-ups.
            if (cancelled.wait_until(lock, when, [this] { return cancel; }))
                return;
            fired = true;
            // The lock is released so that Fired is not blocked while the action runs.
            lock.unlock();
            action();
        });
}

AbortTimer::~AbortTimer()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        cancel = true;
    }
    cancelled.notify_all();
    thread.join();
}

bool AbortTimer::Fired() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return fired;
}
}  // namespace Veltrix::UpdateManager
