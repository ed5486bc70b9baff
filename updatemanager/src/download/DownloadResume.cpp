/*
 * Holds two rules for a transfer: the progress shown before any byte arrives, and whether a break
 * is kept for resuming.
 */
#include "download/DownloadResume.h"

#include <algorithm>

namespace Veltrix::UpdateManager
{
double InitialProgress(const DownloadRequest& request)
{
    if (request.expectedSize <= 0 || request.resumeOffset < 0)
        return 0.0;
    // 50 of 200 bytes gives 0.25; 300 of 200 is capped at 1.
    return std::min(1.0,
                    static_cast<double>(request.resumeOffset) / static_cast<double>(request.expectedSize));
}

DownloadState BrokenTransferState(int64_t bytesDone)
{
    return bytesDone > kResumeThreshold ? DownloadState::Interrupted : DownloadState::Failed;
}
}  // namespace Veltrix::UpdateManager
