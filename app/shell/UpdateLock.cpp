#include "app/shell/UpdateLock.h"

#include <cstdio>

namespace Veltrix::Updater
{
namespace
{
// Any SKU as one file name: bytes outside a small safe set become %XX, so "/" or ".." cannot
// leave the folder and two SKUs never share a file.
std::string LockFileName(const std::string& sku)
{
    std::string name = "update-";
    for (const unsigned char c : sku)
    {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.';
        if (safe)
        {
            name += static_cast<char>(c);
            continue;
        }
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        name += escaped;
    }
    return name + ".lock";
}
}  // namespace

std::unique_ptr<platform::InstanceLock> LockUpdateOf(const std::string& sku, std::ostream& console)
{
    auto lock = std::make_unique<platform::InstanceLock>("veltrix-updater", LockFileName(sku));
    if (lock->GetOutcome() != platform::InstanceLock::Outcome::Busy)
        return lock;
    console << "Another update of " << sku << " is already running." << std::endl;
    return nullptr;
}
}  // namespace Veltrix::Updater
