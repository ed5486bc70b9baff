/*
 * Linux versions of the clock helpers, built on the standard system clock and the gettid system
 * call.
 */
#include "platform/Clock.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace platform
{
int64_t WallClockTicks()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    return std::chrono::duration_cast<Ticks>(std::chrono::system_clock::now().time_since_epoch()).count();
}

unsigned long CurrentThreadId()
{
    return static_cast<unsigned long>(::syscall(SYS_gettid));
}
}  // namespace platform
