#pragma once

#include <cstdint>

#include "download/DownloadRequest.h"
#include "download/DownloadState.h"

namespace Veltrix::UpdateManager
{
/// A partial file is continued this many bytes before its end, so that a tail written just
/// before a break is fetched again; a break counts as worth resuming only beyond it.
inline constexpr int64_t kResumeThreshold = 32768;

/// The progress (0..1) a download shows before its first byte: the share of the expected size
/// already on disk; 0 when the size is unknown or the offset negative.
double InitialProgress(const DownloadRequest& request);

/// The state of a transfer that broke off with `bytesDone` bytes on disk: Interrupted when they
/// pass kResumeThreshold, else Failed.
DownloadState BrokenTransferState(int64_t bytesDone);
}  // namespace Veltrix::UpdateManager
