/*
 * Forwards a channel's gate check and finished line to the CLog singleton under the channel's
 * name.
 */
#include "support/LogChannel.h"

#include "support/CLog.h"

bool LogChannel::Enabled(int level) const
{
    return CLog::Instance()->ShouldLog(level, name);
}

void LogChannel::Write(int level, const std::ostringstream& message) const
{
    CLog::Instance()->Write(level, message, name);
}
