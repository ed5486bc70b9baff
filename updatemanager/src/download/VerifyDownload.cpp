/*
 * Decides whether a finished download may stay. It runs a size check against the announced total,
 * then MD5, an optional SHA-256 and, with trusted keys, a minisign check, and each check logs its
 * own failure and can turn Done into Failed. The two shorter overloads only fill in the keys of
 * TrustedKeys and then pass no received digests. DigestsFor picks the digests needed, and they
 * come either from digests gathered during the transfer or from one read of the file. A signature
 * refusal also deletes the file.
 */
#include "download/VerifyDownload.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>

#include "download/FileDigests.h"
#include "download/SignatureCheck.h"
#include "download/TrustedKeys.h"
#include "support/LogChannel.h"
#include "support/SameHexDigest.h"

namespace Veltrix::UpdateManager
{
namespace
{
// Any error, such as a missing file, gives 0, which then fails the size check against a positive
// total.
int64_t MeasureFile(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    const boost::uintmax_t size = boost::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}

// True when the file exists with exactly `length` bytes.
bool HasLength(const boost::filesystem::path& path, int64_t length)
{
    boost::system::error_code error;
    const boost::uintmax_t size = boost::filesystem::file_size(path, error);
    return !error && length >= 0 && static_cast<int64_t>(size) == length;
}
}  // namespace

// A bitmask of FileDigests kinds: MD5 only with an expected checksum, SHA-256 only with an
// expected SHA-256, and BLAKE2b-512 only when a signature will be checked; e.g. a checksum and
// keys without a sha256 give Md5 | Blake2b512.
unsigned DigestsFor(const DownloadRequest& request, const std::vector<MinisignPublicKey>& trustedKeys)
{
    return (request.checksum.empty() ? 0u : unsigned{FileDigests::Md5}) |
           (request.sha256.empty() ? 0u : unsigned{FileDigests::Sha256}) |
           (trustedKeys.empty() ? 0u : unsigned{FileDigests::Blake2b512});
}

DownloadState VerifyDownload(const DownloadRequest& request, int64_t expectedTotal,
                             const boost::filesystem::path& path, int64_t& measuredSize,
                             std::string& computedChecksum)
{
    return VerifyDownload(request, expectedTotal, path, measuredSize, computedChecksum,
                          TrustedKeys::Instance()->Keys());
}

DownloadState VerifyDownload(const DownloadRequest& request, int64_t expectedTotal,
                             const boost::filesystem::path& path, int64_t& measuredSize,
                             std::string& computedChecksum, const std::vector<MinisignPublicKey>& trustedKeys)
{
    // With no received digests, the file is read for every digest needed.
    return VerifyDownload(request, expectedTotal, path, measuredSize, computedChecksum, trustedKeys, nullptr,
                          -1);
}

DownloadState VerifyDownload(const DownloadRequest& request, int64_t expectedTotal,
                             const boost::filesystem::path& path, int64_t& measuredSize,
                             std::string& computedChecksum, const std::vector<MinisignPublicKey>& trustedKeys,
                             const FileDigests* received, int64_t receivedLength)
{
    // Starts as Done; each failed check below sets Failed, and no check sets it back.
    DownloadState result = DownloadState::Done;

    // An unknown total is logged but does not fail the download, and measuredSize keeps whatever
    // the caller put in it.
    if (expectedTotal <= 0)
    {
        kDownloadLog.Log(Error, "Invalid expected size for ", request.targetPath, " (", expectedTotal, ")");
    }
    else
    {
        measuredSize = MeasureFile(path);
        if (measuredSize != expectedTotal)
        {
            kDownloadLog.Log(Error, "The size of ", path.string(), " is ", measuredSize, " while ",
                             expectedTotal, " is expected");
            result = DownloadState::Failed;
        }
    }

    // One pass over the file for every digest asked for, unless the bytes were digested as they
    // were written and the file has not grown or shrunk since.
    const unsigned which = DigestsFor(request, trustedKeys);
    // Received digests count only when they include every digest needed and the file still has the
    // length they were taken over; e.g. digests over 1000 bytes of a file now 1200 bytes long are
    // ignored.
    const bool receivedWhole =
        received != nullptr && (received->Which() & which) == which && HasLength(path, receivedLength);
    // Built with an empty mask when the received digests are used, so it computes nothing.
    FileDigests readDigests(receivedWhole ? 0u : which);
    if (!receivedWhole && which != 0)
        readDigests.ReadFile(path);
    const FileDigests& digests = receivedWhole ? *received : readDigests;

    computedChecksum.clear();
    if (!request.checksum.empty())
    {
        const std::string md5 = digests.Md5Hex();
        computedChecksum = md5;
        kDownloadLog.Log(Debug, "Checksum : '", md5, "'. Expected: '", request.checksum, "'");
        if (!SameHexDigest(md5, request.checksum))
        {
            kDownloadLog.Log(Error, "Bad checksum for ", path.string());
            result = DownloadState::Failed;
        }
    }
    else
    {
        // A file that nothing vouches for may later be run as an installer: refuse it.
        kDownloadLog.Log(Error, "No expected checksum for ", path.string(), ". Can't verify download.");
        result = DownloadState::Failed;
    }

    // The expected SHA-256 is lowercased before an exact string comparison with the computed hex.
    if (!request.sha256.empty() && digests.Sha256Hex() != boost::algorithm::to_lower_copy(request.sha256))
    {
        kDownloadLog.Log(Error, "Bad SHA-256 for ", path.string());
        result = DownloadState::Failed;
    }

    if (!trustedKeys.empty())
    {
        // Bound to the request's product and version, so a signature for another release is
        // refused; the BLAKE2b-512 digest is passed as the prehash that an "ED" signature signs.
        const std::string refusal = SignatureCheck(trustedKeys, request.signedProduct, request.signedVersion)
                                        .Refusal(request.signature, digests.Blake2b(), path);
        if (!refusal.empty())
        {
            kDownloadLog.Log(Error, "Signature check failed for ", path.string(), ": ", refusal);
            // Nothing that a trusted key did not vouch for stays where an installer is looked for.
            boost::system::error_code ignored;
            // Errors from the removal are ignored; the result is Failed either way.
            boost::filesystem::remove(path, ignored);
            result = DownloadState::Failed;
        }
    }
    return result;
}
}  // namespace Veltrix::UpdateManager
