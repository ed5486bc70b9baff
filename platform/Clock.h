#pragma once

#include <cstdint>

namespace platform
{
/// Wall-clock time in 100 ns ticks since the Unix epoch.
int64_t WallClockTicks();

/// Numeric id of the calling thread as the kernel knows it.
unsigned long CurrentThreadId();
}  // namespace platform
