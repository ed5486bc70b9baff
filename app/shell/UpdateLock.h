#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/InstanceLock.h"

namespace Veltrix::Updater
{
/// Takes the per-user lock that makes one update of the product `sku` run at a time (the window
/// application and `updater-cli update` alike). Returns nullptr, after writing "Another update of
/// SKU is already running." to `console`, when another process holds it; the caller then ends
/// with exit code 1 before touching anything. A lock that cannot be set up (no usable folder)
/// does not stop the update. Keep the result alive until the process ends.
std::unique_ptr<platform::InstanceLock> LockUpdateOf(const std::string& sku, std::ostream& console);
}  // namespace Veltrix::Updater
