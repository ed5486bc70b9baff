/*
 * Asks one product's finders in order and stops at the first that produces a version.
 */
#include "scanner/VersionFinderSet.h"

#include "support/LogChannel.h"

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
        // A finder that saw its item keeps the product from counting as not installed.
        exists = exists || seen;
        if (found)
            return true;
    }
    if (!exists)
        version = "not_installed";
    kUpdateManagerLog.Log(Debug, "VersionFinderSet: Didn't find any version number.");
    return false;
}
}  // namespace Veltrix::UpdateManager
