/*
 * Reports whether one file exists and, when it does, reads its version through GetFileVersion. An
 * error while checking existence counts as a missing file.
 */
#include "scanner/FileVersionFinder.h"

#include "scanner/GetFileVersion.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
bool FileVersionFinder::Find(std::string& version, bool& exists)
{
    std::error_code error;
    exists = std::filesystem::exists(path, error);
    if (error)
    {
        exists = false;
        return false;
    }
    if (!exists || !GetFileVersion(path, version))
        return false;
    kUpdateManagerLog.Log(Debug, "FileVersion: Found version ", version, " for item ", path.string());
    return true;
}
}  // namespace Veltrix::UpdateManager
