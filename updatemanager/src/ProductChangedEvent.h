#pragma once

#include "ProductKey.h"

namespace Veltrix::UpdateManager
{
/// A product's status changed, an install or uninstall run ended, or the product was evaluated.
struct ProductChangedEvent
{
    ProductKey key;
};
}  // namespace Veltrix::UpdateManager
