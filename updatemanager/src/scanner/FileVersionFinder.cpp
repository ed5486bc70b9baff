#include "scanner/FileVersionFinder.h"

#include "scanner/GetFileVersion.h"
#include "support/CLog.h"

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
    CLog* log = CLog::Instance();
    if (log->ShouldLog(Debug, "update_manager"))
    {
        std::ostringstream s;
        s << "FileVersion: Found version " << version << " for item " << path.string();
        log->Write(Debug, s, "update_manager");
    }
    return true;
}
}  // namespace Veltrix::UpdateManager
