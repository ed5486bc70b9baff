#pragma once

namespace Veltrix::UpdateManager
{
/// Where a downloader's task stands. The values are part of the contract with the
/// update manager, which maps them to product states.
enum class DownloadState : int
{
    /// A task was started but no transfer has begun (also: nothing to transfer for this URL).
    Idle = 0,
    /// A transfer is under way; in list mode also the gap between two files.
    Running = 1,
    /// The transfer broke off with enough on disk to be worth continuing later.
    Interrupted = 2,
    /// The transfer stopped because a stop was requested; the partial file is kept.
    Paused = 3,
    /// Every file is on disk and passed verification.
    Done = 4,
    /// Too little on disk to continue, or the file failed verification.
    Failed = 5,
};

/// Lower-case name of a state ("idle" ... "failed"); "unknown" for any other value.
const char* DownloadStateName(DownloadState state);
}  // namespace Veltrix::UpdateManager
