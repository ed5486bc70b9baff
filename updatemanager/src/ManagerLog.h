#pragma once

#include <sstream>

#include "support/CLog.h"

namespace Veltrix::UpdateManager
{
/// Channel of the update manager's log lines.
inline const char* const kManagerChannel = "update_manager";

/// Writes one line on "update_manager" when the level is wanted; `compose` fills the message
/// and runs only then, so a step that logs nothing builds no text.
template <typename Compose>
void LogManager(int level, Compose&& compose)
{
    CLog* log = CLog::Instance();
    if (log->ShouldLog(level, kManagerChannel))
    {
        std::ostringstream s;
        compose(s);
        log->Write(level, s, kManagerChannel);
    }
}
}  // namespace Veltrix::UpdateManager
