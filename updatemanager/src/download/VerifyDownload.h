#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "download/DownloadRequest.h"
#include "download/DownloadState.h"
#include "download/MinisignPublicKey.h"

namespace Veltrix::UpdateManager
{
class FileDigests;

/// The digests (FileDigests::Which) that VerifyDownload needs for `request` with `trustedKeys`.
unsigned DigestsFor(const DownloadRequest& request, const std::vector<MinisignPublicKey>& trustedKeys);

/// Checks a finished download on disk against the size the server announced and the
/// expected MD5 of the request. Answers Done when nothing was found wrong, Failed
/// otherwise; a request without an expected checksum always fails, since nothing vouches
/// for the file. Both checks run and log even when the first one already failed.
///
/// `expectedTotal`: the size the server announced (start offset + Content-Length); 0 or
/// less means unknown, which is logged and skips the size check.
/// `measuredSize`: receives the file's size when the size check runs.
/// `computedChecksum`: emptied, then receives the file's MD5 when the request has a checksum.
///
/// The request's "sha256", when present, is checked like the MD5. With at least one trusted
/// key, the file must also carry a signature by one of them that names the request's product
/// and version (see SignatureCheck); a file refused for its signature is removed. All digests
/// come from one read of the file. This form trusts the keys of TrustedKeys.
DownloadState VerifyDownload(const DownloadRequest& request, int64_t expectedTotal,
                             const boost::filesystem::path& path, int64_t& measuredSize,
                             std::string& computedChecksum);

/// The same check against the given trusted keys.
DownloadState VerifyDownload(const DownloadRequest& request, int64_t expectedTotal,
                             const boost::filesystem::path& path, int64_t& measuredSize,
                             std::string& computedChecksum,
                             const std::vector<MinisignPublicKey>& trustedKeys);

/// The same check with digests taken while the file was written (see DigestPipeline): they are
/// used when they cover the whole file as it is on disk (`receivedLength` bytes) and include every
/// digest asked for; otherwise the file is read. `received` may be null.
DownloadState VerifyDownload(const DownloadRequest& request, int64_t expectedTotal,
                             const boost::filesystem::path& path, int64_t& measuredSize,
                             std::string& computedChecksum, const std::vector<MinisignPublicKey>& trustedKeys,
                             const FileDigests* received, int64_t receivedLength);
}  // namespace Veltrix::UpdateManager
