#include "install/InstallerComponent.h"

namespace Veltrix::UpdateManager
{
ProductStatus InstallerComponent::VersionStatus() const
{
    if (installedVersion == latestVersion)
        return ProductStatus::UpToDate;
    if (!url.empty() && !path.empty())
        return ProductStatus::UpdateNeeded;
    return ProductStatus::Unknown;
}
}  // namespace Veltrix::UpdateManager
