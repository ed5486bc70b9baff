#pragma once

#include "ProductKey.h"

namespace Veltrix::UpdateManager
{
/// Raised on every manager step while a product's download runs, and once when it ends.
/// `progress` is a fraction (0 to 1) while the download runs, but 100.0 on the completion event.
struct DownloadProgressEvent
{
    ProductKey key;
    double progress = 0.0;
    bool finished = false;
    bool interrupted = false;  // true only on the event raised when the transfer broke off
};
}  // namespace Veltrix::UpdateManager
