/*
 * Measures a scope in 100 ns clock ticks and reports it through kTimingLog from the destructor.
 */
#include "support/CTiming.h"

#include "platform/Clock.h"
#include "support/LogChannel.h"

namespace Veltrix
{
CTiming::CTiming(const std::string& label, int level, bool milliseconds)
    : label(label), level(level), milliseconds(milliseconds), startTicks(platform::WallClockTicks())
{
}

CTiming::~CTiming()
{
    // Taken before the level check, so lastTicks is updated even when nothing is logged.
    const int64_t elapsed = Elapsed();
    if (level < Info || level > Warning)
        return;
    kTimingLog.Log(level, label, " : ", elapsed, " ", Unit());
}

int64_t CTiming::Elapsed()
{
    lastTicks = platform::WallClockTicks();
    // With 35,000 ticks: 35,000 / 10000 = 3 ms, or 35,000 / 10 = 3500 micros.
    return (lastTicks - startTicks) / (milliseconds ? 10000 : 10);
}

std::string CTiming::Unit() const
{
    return milliseconds ? "ms" : "micros";
}
}  // namespace Veltrix
