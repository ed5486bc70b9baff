#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>

#include "download/DownloadRequest.h"
#include "download/DownloadState.h"

namespace Veltrix::UpdateManager
{
/// Checks a finished download on disk against the size the server announced and the
/// expected MD5 of the request. Answers Done when nothing was found wrong, Failed
/// otherwise; a request without an expected checksum always fails, since nothing vouches
/// for the file. Both checks run and log even when the first one already failed.
///
/// `expectedTotal`: the size the server announced (start offset + Content-Length); 0 or
/// less means unknown, which is logged and skips the size check.
/// `measuredSize`: receives the file's size when the size check runs.
/// `computedChecksum`: emptied, then receives the file's MD5 when the request has a checksum.
DownloadState VerifyDownload(const DownloadRequest& request, int64_t expectedTotal,
                             const boost::filesystem::path& path, int64_t& measuredSize,
                             std::string& computedChecksum);
}  // namespace Veltrix::UpdateManager
