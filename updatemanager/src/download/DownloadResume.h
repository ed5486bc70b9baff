#pragma once

#include <cstdint>

#include "download/DownloadRequest.h"
#include "download/DownloadState.h"

namespace Veltrix::UpdateManager
{
/// A partial file is continued this many bytes before its end, so that a tail written just
/// before a break is fetched again; a break counts as worth resuming only beyond it.
constexpr int64_t kResumeThreshold = 32768;

/// Progress shown before the first byte arrives: the part of the expected size that the
/// caller believes is on disk (at most 1); 0 without an expected size or resume offset.
double InitialProgress(const DownloadRequest& request);

/// The state after a transfer broke off with `bytesDone` bytes on disk: Interrupted when they
/// are worth resuming (more than kResumeThreshold), else Failed.
DownloadState BrokenTransferState(int64_t bytesDone);
}  // namespace Veltrix::UpdateManager
