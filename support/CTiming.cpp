#include "support/CTiming.h"

#include <sstream>

#include "platform/Clock.h"
#include "support/CLog.h"

namespace Veltrix
{
CTiming::CTiming(const std::string& label, int level, bool milliseconds)
    : label(label), level(level), milliseconds(milliseconds), startTicks(platform::WallClockTicks())
{
}

CTiming::~CTiming()
{
    const int64_t elapsed = Elapsed();
    if (level < Info || level > Warning)
        return;
    CLog* log = CLog::Instance();
    if (log->ShouldLog(level, "timing"))
    {
        std::ostringstream s;
        s << label << " : " << elapsed << " " << Unit();
        log->Write(level, s, "timing");
    }
}

int64_t CTiming::Elapsed()
{
    lastTicks = platform::WallClockTicks();
    return (lastTicks - startTicks) / (milliseconds ? 10000 : 10);
}

std::string CTiming::Unit() const
{
    return milliseconds ? "ms" : "micros";
}
}  // namespace Veltrix
