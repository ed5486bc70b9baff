#include "scanner/VersionFinderSet.h"

#include "support/CLog.h"

namespace Veltrix::UpdateManager
{
bool VersionFinderSet::Find(std::string& version, bool& exists)
{
    exists = false;
    version = "unknown";
    for (const auto& finder : finders)
    {
        bool seen = false;
        const bool found = finder->Find(version, seen);
        exists = exists || seen;
        if (found)
            return true;
    }
    if (!exists)
        version = "not_installed";
    CLog* log = CLog::Instance();
    if (log->ShouldLog(Debug, "update_manager"))
    {
        std::ostringstream s;
        s << "VersionFinderSet: Didn't find any version number.";
        log->Write(Debug, s, "update_manager");
    }
    return false;
}
}  // namespace Veltrix::UpdateManager
