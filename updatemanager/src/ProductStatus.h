#pragma once

#include <cstdint>
#include <ostream>

namespace Veltrix::UpdateManager
{
/// Where a product stands in the check / download / install cycle. The values are stable:
/// they are stored in atomics and printed in log lines through StatusName.
enum class ProductStatus : std::uint32_t
{
    Unknown = 0,                   // latest version not known (no server answer, or not a version)
    UpToDate = 1,                  // installed version is the latest or newer
    UpdateNeeded = 2,              // newer version exists, nothing of its installer on disk
    WaitingForOtherDownloads = 3,  // queued behind another product's download (never set by the updater)
    DownloadInProgress = 4,        // the downloader is fetching the installer
    DownloadPaused = 5,            // part of the installer on disk, no download running
    DownloadInterrupted = 6,       // the running download broke off
    DownloadError = 7,             // the download failed
    InstallerAvailable = 8,        // complete, verified installer on disk
    InstallerStart = 9,            // installer run requested; the next manager step queues it
    InstallInProgress = 10,        // installer run queued or running
    InstallComplete = 11,          // installer run finished successfully
    UninstallerStart = 12,         // uninstaller run requested (never set by the updater)
    UninstallInProgress = 13,      // uninstaller run queued or running
    UninstallComplete = 14,        // uninstaller run finished
    StatusError = 15,              // initial value of a new record; a failed installer run
};

/// Display name of a status ("unknown" ... "error"); "<error state unknown>" for any value
/// outside 0..15.
const char* StatusName(ProductStatus status);

/// Writes StatusName(status).
std::ostream& operator<<(std::ostream& out, ProductStatus status);
}  // namespace Veltrix::UpdateManager
