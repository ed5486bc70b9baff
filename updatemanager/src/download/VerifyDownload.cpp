#include "download/VerifyDownload.h"

#include <boost/filesystem/operations.hpp>
#include <sstream>

#include "download/ComputeFileMd5.h"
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

    computedChecksum.clear();
    if (!request.checksum.empty())
    {
        const std::string md5 = ComputeFileMd5(path);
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
    return result;
}
}  // namespace Veltrix::UpdateManager
