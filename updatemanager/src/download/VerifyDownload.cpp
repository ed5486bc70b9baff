#include "download/VerifyDownload.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/filesystem/operations.hpp>
#include <sstream>

#include "download/FileDigests.h"
#include "download/SignatureCheck.h"
#include "download/TrustedKeys.h"
#include "support/CLog.h"

namespace Veltrix::UpdateManager
{
namespace
{
const char* const kChannel = "download";

int64_t MeasureFile(const boost::filesystem::path& path)
{
    boost::system::error_code error;
    const boost::uintmax_t size = boost::filesystem::file_size(path, error);
    return error ? 0 : static_cast<int64_t>(size);
}
}  // namespace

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
    CLog* log = CLog::Instance();
    DownloadState result = DownloadState::Done;

    if (expectedTotal <= 0)
    {
        if (log->ShouldLog(Error, kChannel))
        {
            std::ostringstream s;
            s << "Invalid expected size for " << request.targetPath << " (" << expectedTotal << ")";
            log->Write(Error, s, kChannel);
        }
    }
    else
    {
        measuredSize = MeasureFile(path);
        if (measuredSize != expectedTotal)
        {
            if (log->ShouldLog(Error, kChannel))
            {
                std::ostringstream s;
                s << "The size of " << path.string() << " is " << measuredSize << " while " << expectedTotal
                  << " is expected";
                log->Write(Error, s, kChannel);
            }
            result = DownloadState::Failed;
        }
    }

    // One pass over the file for every digest asked for.
    const unsigned which = (request.checksum.empty() ? 0u : unsigned{FileDigests::Md5}) |
                           (request.sha256.empty() ? 0u : unsigned{FileDigests::Sha256}) |
                           (trustedKeys.empty() ? 0u : unsigned{FileDigests::Blake2b512});
    FileDigests digests(which);
    if (which != 0)
        digests.ReadFile(path);

    computedChecksum.clear();
    if (!request.checksum.empty())
    {
        const std::string md5 = digests.Md5Hex();
        computedChecksum = md5;
        if (log->ShouldLog(Debug, kChannel))
        {
            std::ostringstream s;
            s << "Checksum : '" << md5 << "'. Expected: '" << request.checksum << "'";
            log->Write(Debug, s, kChannel);
        }
        if (md5 != request.checksum)
        {
            if (log->ShouldLog(Error, kChannel))
            {
                std::ostringstream s;
                s << "Bad checksum for " << path.string();
                log->Write(Error, s, kChannel);
            }
            result = DownloadState::Failed;
        }
    }
    else
    {
        // A file that nothing vouches for may later be run as an installer: refuse it.
        if (log->ShouldLog(Error, kChannel))
        {
            std::ostringstream s;
            s << "No expected checksum for " << path.string() << ". Can't verify download.";
            log->Write(Error, s, kChannel);
        }
        result = DownloadState::Failed;
    }

    if (!request.sha256.empty() && digests.Sha256Hex() != boost::algorithm::to_lower_copy(request.sha256))
    {
        if (log->ShouldLog(Error, kChannel))
        {
            std::ostringstream s;
            s << "Bad SHA-256 for " << path.string();
            log->Write(Error, s, kChannel);
        }
        result = DownloadState::Failed;
    }

    if (!trustedKeys.empty())
    {
        const std::string refusal = SignatureCheck(trustedKeys, request.signedProduct, request.signedVersion)
                                        .Refusal(request.signature, digests.Blake2b(), path);
        if (!refusal.empty())
        {
            if (log->ShouldLog(Error, kChannel))
            {
                std::ostringstream s;
                s << "Signature check failed for " << path.string() << ": " << refusal;
                log->Write(Error, s, kChannel);
            }
            // Nothing that a trusted key did not vouch for stays where an installer is looked for.
            boost::system::error_code ignored;
            boost::filesystem::remove(path, ignored);
            result = DownloadState::Failed;
        }
    }
    return result;
}
}  // namespace Veltrix::UpdateManager
