#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace Veltrix::UpdateManager
{
/// Runs `action` on its own thread once `when` has come, unless it is destroyed first; the
/// destructor waits for that thread. Bounds a whole request, the waits inside the library included
/// (a head that arrives a byte at a time), where per-step time-outs only bound each step.
class AbortTimer
{
public:
    AbortTimer(std::chrono::steady_clock::time_point when, std::function<void()> action);
    ~AbortTimer();
    AbortTimer(const AbortTimer&) = delete;
    AbortTimer& operator=(const AbortTimer&) = delete;

    /// Whether `action` has run.
    bool Fired() const;

private:
    mutable std::mutex mutex;
    std::condition_variable cancelled;
    bool cancel = false;
    bool fired = false;
    std::thread thread;
};
}  // namespace Veltrix::UpdateManager
