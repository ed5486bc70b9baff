#pragma once

#include "ProductKey.h"

namespace Veltrix::UpdateManager
{
/// An installer or uninstaller run ended. `success` is judged after rescanning the product.
struct InstallFinishedEvent
{
    ProductKey key;
    bool success = false;
    bool uninstall = false;
};
}  // namespace Veltrix::UpdateManager
