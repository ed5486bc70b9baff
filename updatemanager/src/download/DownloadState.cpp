/*
 * Maps each DownloadState to the lower-case name used in log lines.
 */
#include "download/DownloadState.h"

namespace Veltrix::UpdateManager
{
const char* DownloadStateName(DownloadState state)
{
    switch (state)
    {
        case DownloadState::Idle:
            return "idle";
        case DownloadState::Running:
            return "running";
        case DownloadState::Interrupted:
            return "interrupted";
        case DownloadState::Paused:
            return "paused";
        case DownloadState::Done:
            return "done";
        case DownloadState::Failed:
            return "failed";
    }
    // This is reached only for a value outside the enumerators, such as one cast from an int; with
    // no default, each enumerator needs its own case.
    return "unknown";
}
}  // namespace Veltrix::UpdateManager
