/*
 * Chooses which listed uninstaller applies to a record: a version gate first, then the disk.
 */
#include "ProductRecord.h"

#include <filesystem>

#include "ParseVersion.h"

namespace Veltrix::UpdateManager
{
void ProductRecord::ResolveUninstaller()
{
    // Reset first, so a record resolved earlier ends with no uninstaller when a check below fails.
    uninstallerIndex = 0;
    uninstallerAvailable = false;
    if (uninstallers.empty() ||
        (!uninstallerMinVersion.empty() && ParseVersion(version) < ParseVersion(uninstallerMinVersion)))
        return;
    for (size_t i = 0; i < uninstallers.size(); ++i)
    {
        // With an error code, an unreadable path counts as absent instead of throwing.
        std::error_code error;
        if (std::filesystem::exists(uninstallers[i], error))
        {
            uninstallerAvailable = true;
            uninstallerIndex = static_cast<int>(i);
            return;
        }
    }
}
}  // namespace Veltrix::UpdateManager
