// The transfer of one file: BackgroundDownloader::HttpDownload, which runs on the task.
#include <Poco/URI.h>

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <exception>
#include <ostream>
#include <sstream>

#include "download/BackgroundDownloader.h"
#include "download/DownloadUrl.h"
#include "download/FileWriteBuffer.h"
#include "support/CLog.h"
#include "support/CTiming.h"
#include "support/QuotedPath.h"
#include "web/WebRequest.h"

namespace Veltrix::UpdateManager
{
namespace
{
const char* const kChannel = "download";

// A partial file is continued this many bytes before its end, so that a tail written just
// before a break is fetched again; a break counts as worth resuming only beyond it.
const int64_t kResumeThreshold = 32768;

int64_t ChooseStartOffset(const boost::filesystem::path& path, int64_t resumeOffset)
{
    const int64_t size =
        boost::filesystem::exists(path) ? static_cast<int64_t>(boost::filesystem::file_size(path)) : 0;
    if (size != resumeOffset)
    {
        // Not the file the caller thinks it is: start over.
        boost::filesystem::remove(path);
        return 0;
    }
    if (resumeOffset <= kResumeThreshold)
        return 0;
    return size - kResumeThreshold;
}

// A ranged request answered with the whole resource (200 instead of 206).
bool AnsweredWholeResource(const WebRequest& web, int64_t start)
{
    return start > 0 && web.responseCode == 200;
}

DownloadState BrokenTransferState(int64_t bytesDone)
{
    return bytesDone > kResumeThreshold ? DownloadState::Interrupted : DownloadState::Failed;
}
}  // namespace

void BackgroundDownloader::HttpDownload(const DownloadRequest& request)
{
    const boost::filesystem::path path(request.targetPath);
    CLog* log = CLog::Instance();
    if (log->ShouldLog(Info, kChannel))
    {
        std::ostringstream s;
        s << "HttpDownload Start " << UrlForLog(request.url) << " -> " << QuotedPath(path.string())
          << " (expected size: " << request.expectedSize << ", checksum: " << request.checksum;
        log->Write(Info, s, kChannel);
    }

    try
    {
        if (RefuseUnsupportedScheme(request))
            return;
        const std::string address = Poco::URI(WithDefaultScheme(request.url)).toString();

        SetState(DownloadState::Running);
        int64_t start = ChooseStartOffset(path, request.resumeOffset);
        progress = (request.expectedSize > 0 && request.resumeOffset >= 0)
                       ? std::min(1.0, static_cast<double>(request.resumeOffset) /
                                           static_cast<double>(request.expectedSize))
                       : 0.0;
        bytesDone = start;

        if (!boost::filesystem::exists(path))
            boost::filesystem::ofstream(path, std::ios::out | std::ios::binary | std::ios::trunc);

        bool cutToWritten = false;
        {
            FileWriteBuffer fileBuffer;
            std::ostream file(&fileBuffer);
            // A position that cannot be reached leaves the stream failed: the first chunk then
            // ends the transfer as a broken one.
            if (!fileBuffer.Open(path, start))
                file.setstate(std::ios::badbit);
            Veltrix::CTiming timer("Download " + request.targetPath, Notice, true);

            webRequest->rangeStart = start;
            webRequest->Send(address, HeaderMap());
            if (webRequest->success && AnsweredWholeResource(*webRequest, start))
            {
                // Writing the whole resource at the resume offset would corrupt the file:
                // write it from the start and cut off the old tail afterwards.
                if (log->ShouldLog(Info, kChannel))
                {
                    std::ostringstream s;
                    s << "Whole file received for a request from " << start << "; writing from the start";
                    log->Write(Info, s, kChannel);
                }
                start = 0;
                webRequest->rangeStart = 0;
                bytesDone = 0;
                file.seekp(0);
                cutToWritten = true;
            }
            expectedTotal = start + webRequest->contentLength;

            if (!webRequest->success)
            {
                SetState(webRequest->status == RequestStatus::ConnectionFailed
                             ? DownloadState::Interrupted
                             : BrokenTransferState(bytesDone));
            }
            else
            {
                if (currentIndex < 0)
                    fileExtension = webRequest->extension;
                else
                    fileExtensions.at(static_cast<size_t>(currentIndex)) = webRequest->extension;
                progress = static_cast<double>(webRequest->progress);

                while (webRequest->HasMoreData())
                {
                    const int64_t n = webRequest->ReadChunk(file);
                    if (n == 0 || !file)
                    {
                        SetState(DownloadState::Interrupted);
                        break;
                    }
                    progress = static_cast<double>(webRequest->progress);
                    bytesDone = static_cast<int64_t>(webRequest->written);
                    // A stop is noticed between chunks, never in the middle of one.
                    if (keepRunning.exchange(1) == 0)
                    {
                        SetState(DownloadState::Paused);
                        break;
                    }
                }

                // Pending bytes reach the file here; a failed write is a broken transfer.
                if (!fileBuffer.Close() && state == DownloadState::Running)
                    SetState(DownloadState::Interrupted);
                if (state == DownloadState::Running)
                {
                    const RequestStatus status = webRequest->status;
                    if (status == RequestStatus::Interrupted)
                        SetState(DownloadState::Interrupted);
                    else if (status != RequestStatus::Complete)
                        SetState(BrokenTransferState(bytesDone));
                }
            }
        }  // the timer reports and the file is closed here

        if (cutToWritten && bytesDone >= 0)
            boost::filesystem::resize_file(path, static_cast<boost::uintmax_t>(bytesDone.load()));

        if (state != DownloadState::Running)
            return;
        if (log->ShouldLog(Info, kChannel))
        {
            std::ostringstream s;
            s << "Download complete (" << QuotedPath(path.string()) << ")";
            log->Write(Info, s, kChannel);
        }
        const DownloadState verdict = Verify(request, currentIndex, path);
        const int index = currentIndex;
        if (index >= 0 && verdict == DownloadState::Done)
        {
            if (static_cast<size_t>(index) + 1 < requests.size())
            {
                currentIndex = index + 1;
                SetState(DownloadState::Running);
            }
            else
            {
                currentIndex = -1;
                SetState(DownloadState::Done);
            }
        }
        else
        {
            SetState(verdict);
        }
    }
    catch (const std::exception& e)
    {
        if (log->ShouldLog(Error, kChannel))
        {
            std::ostringstream s;
            s << "Error while downloading " << UrlForLog(request.url) << " to " << path.string() << " : "
              << e.what();
            log->Write(Error, s, kChannel);
        }
        SetState(BrokenTransferState(bytesDone));
    }
}
}  // namespace Veltrix::UpdateManager
