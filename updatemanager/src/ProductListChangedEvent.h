#pragma once

namespace Veltrix::UpdateManager
{
/// Raised at the end of every product evaluation pass.
struct ProductListChangedEvent
{
};
}  // namespace Veltrix::UpdateManager
