/*
 * Polls the condition every 5 ms against a steady-clock deadline; the condition is checked before
 * the deadline, so it runs at least once even with a zero bound.
 */
#include "common/Eventually.h"

#include <thread>

namespace testcommon
{
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
}  // namespace testcommon
