#include "install/InstallerComponent.h"

#include "support/SameHexDigest.h"

namespace Veltrix::UpdateManager
{
ProductStatus InstallerComponent::VersionStatus() const
{
    // Both are hex digests of the component (the .info file and the description's "hash").
    if (SameHexDigest(installedVersion, latestVersion))
        return ProductStatus::UpToDate;
    if (!url.empty() && !path.empty())
        return ProductStatus::UpdateNeeded;
    return ProductStatus::Unknown;
}
}  // namespace Veltrix::UpdateManager
