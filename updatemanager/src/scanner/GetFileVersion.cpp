#include "scanner/GetFileVersion.h"

#include "platform/PeVersion.h"

namespace Veltrix::UpdateManager
{
bool GetFileVersion(const std::filesystem::path& path, std::string& version)
{
    platform::FixedFileVersion fixed;
    if (!platform::ReadFixedFileVersion(path, fixed))
        return false;
    version = std::to_string(fixed.fileVersionMs >> 16) + "." + std::to_string(fixed.fileVersionMs & 0xFFFF) +
              "." + std::to_string(fixed.fileVersionLs >> 16) + "." +
              std::to_string(fixed.fileVersionLs & 0xFFFF);
    return true;
}
}  // namespace Veltrix::UpdateManager
