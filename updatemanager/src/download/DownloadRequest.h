#pragma once

#include <cstdint>
#include <string>

namespace Veltrix::UpdateManager
{
/// One file to download: a plain value, copied into the download task.
struct DownloadRequest
{
    /// Address of the file (http or https).
    std::string url;
    /// Where the file is written (narrow, UTF-8). The file itself is the partial file.
    std::string targetPath;
    /// Expected MD5 of the whole file, lower-case hexadecimal. Empty means unknown, and a
    /// download nothing vouches for is never accepted.
    std::string checksum;
    /// Size announced by the product description, in bytes; used for the first progress value.
    int64_t expectedSize = 0;
    /// Bytes the caller believes are already in the target file.
    int64_t resumeOffset = 0;
    /// The component's hash from the product description (empty for a single installer);
    /// only matched against the downloader's skip list.
    std::string hash;
    /// Expected SHA-256 of the whole file, hexadecimal; empty: not checked.
    std::string sha256;
    /// The minisign signature text for the file; checked when the program trusts a key.
    std::string signature;
    /// The product key and version the signature's trusted comment must name.
    std::string signedProduct;
    std::string signedVersion;
};
}  // namespace Veltrix::UpdateManager
