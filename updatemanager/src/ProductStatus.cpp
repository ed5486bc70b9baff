/*
 * Maps each ProductStatus value to its display name by indexing a table in enum order, with a
 * fallback for values past its end.
 */
#include "ProductStatus.h"

namespace Veltrix::UpdateManager
{
namespace
{
// The order must match the enum values 0 to 15, so a new status needs its name at the same
// position.
const char* const kStatusNames[] = {
    "unknown",
    "up-to-date",
    "update needed",
    "waiting for other downloads",
    "download in progress",
    "download paused",
    "download interrupted",
    "download error",
    "installer available",
    "installer start",
    "install in progress",
    "install complete",
    "uninstaller start",
    "uninstall in progress",
    "uninstall complete",
    "error",
};
}  // namespace

const char* StatusName(ProductStatus status)
{
    const auto index = static_cast<std::uint32_t>(status);
    if (index >= sizeof(kStatusNames) / sizeof(kStatusNames[0]))
        return "<error state unknown>";
    return kStatusNames[index];
}

std::ostream& operator<<(std::ostream& out, ProductStatus status)
{
    return out << StatusName(status);
}
}  // namespace Veltrix::UpdateManager
