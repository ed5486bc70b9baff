#include "download/VerifyDownload.h"

#include <boost/filesystem/operations.hpp>

#include "download/ComputeFileMd5.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
namespace
{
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
    DownloadState result = DownloadState::Done;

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

    computedChecksum.clear();
    if (!request.checksum.empty())
    {
        const std::string md5 = ComputeFileMd5(path);
        computedChecksum = md5;
        kDownloadLog.Log(Debug, "Checksum : '", md5, "'. Expected: '", request.checksum, "'");
        if (md5 != request.checksum)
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
    return result;
}
}  // namespace Veltrix::UpdateManager
