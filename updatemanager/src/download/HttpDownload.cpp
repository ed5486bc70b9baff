// The transfer of one file: BackgroundDownloader::HttpDownload and its steps, which run on the task.
#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <exception>
#include <memory>
#include <ostream>

#include "download/BackgroundDownloader.h"
#include "download/DigestPipeline.h"
#include "download/DownloadResume.h"
#include "download/DownloadUrl.h"
#include "download/FileWriteBuffer.h"
#include "download/TrustedKeys.h"
#include "download/VerifyDownload.h"
#include "support/CTiming.h"
#include "support/LogChannel.h"
#include "support/QuotedPath.h"
#include "web/WebRequest.h"

namespace Veltrix::UpdateManager
{
namespace
{

int64_t FileSize(const boost::filesystem::path& path)
{
    return boost::filesystem::exists(path) ? static_cast<int64_t>(boost::filesystem::file_size(path)) : 0;
}

int64_t ChooseStartOffset(const boost::filesystem::path& path, int64_t resumeOffset, int64_t described)
{
    const int64_t size = FileSize(path);
    if (size != resumeOffset)
    {
        // Not the file the caller thinks it is: start over.
        boost::filesystem::remove(path);
        return 0;
    }
    if (described > 0 && size > described)
    {
        kDownloadLog.Log(Warning, "The partial file ", QuotedPath(path.string()), " (", size,
                         " bytes) is larger than the ", described, " bytes described; downloading it again");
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
}  // namespace

void BackgroundDownloader::HttpDownload(const DownloadRequest& request)
{
    const boost::filesystem::path path(request.targetPath);
    kDownloadLog.Log(Info, "HttpDownload Start ", UrlForLog(request.url), " -> ", QuotedPath(path.string()),
                     " (expected size: ", request.expectedSize, ", checksum: ", request.checksum);
    try
    {
        if (RefuseUnsupportedScheme(request))
            return;
        // The URL's own text: its escapes reach the server byte for byte.
        const std::string address = WithDefaultScheme(request.url);
        // Declared before the file so that it sees the last block written when the file closes.
        std::unique_ptr<DigestPipeline> received;
        if (TransferFile(request, address, path, true, received))
        {
            DownloadRequest fromZero = request;
            fromZero.resumeOffset = 0;
            boost::filesystem::remove(path);
            TransferFile(fromZero, address, path, false, received);
        }
        if (state == DownloadState::Running)
            FinishFile(request, path, received.get());
    }
    catch (const std::exception& e)
    {
        kDownloadLog.Log(Error, "Error while downloading ", UrlForLog(request.url), " to ", path.string(),
                         " : ", e.what());
        SetState(BrokenTransferState(bytesDone));
    }
}

bool BackgroundDownloader::TransferFile(const DownloadRequest& request, const std::string& address,
                                        const boost::filesystem::path& path, bool mayRestart,
                                        std::unique_ptr<DigestPipeline>& received)
{
    received.reset();
    const int64_t start = PrepareTarget(request, path);
    const int64_t onDisk = FileSize(path);
    bool cutToWritten = false;
    {
        FileWriteBuffer fileBuffer;
        std::ostream file(&fileBuffer);
        // A position that cannot be reached leaves the stream failed: the first chunk then
        // ends the transfer as a broken one.
        if (!fileBuffer.Open(path, start))
            file.setstate(std::ios::badbit);
        Veltrix::CTiming timer("Download " + request.targetPath, Notice, true);

        cutToWritten = StartTransfer(address, start, file);
        const int64_t total = webRequest->resourceTotal;
        if (mayRestart && start > 0 && total >= 0 && total < onDisk)
        {
            kDownloadLog.Log(Warning, "The partial file ", QuotedPath(path.string()), " (", onDisk,
                             " bytes) is larger than the resource (", total, " bytes); downloading it again");
            fileBuffer.Close();
            return true;
        }
        if (webRequest->success && !DescribedSizeHolds(request, total))
            SetState(DownloadState::Failed);
        else if (webRequest->success)
        {
            // Nothing to digest (no checksum): verification refuses the file without reading it.
            const unsigned digests = DigestsFor(request, TrustedKeys::Instance()->Keys());
            if (digests != 0)
                received = std::make_unique<DigestPipeline>(digests, path, webRequest->rangeStart.load());
            fileBuffer.Follow(received.get());
            TransferBody(request, file, fileBuffer);
        }
        else if (webRequest->Aborted())
            SetState(DownloadState::Paused);
        else
            SetState(webRequest->status == RequestStatus::ConnectionFailed ? DownloadState::Interrupted
                                                                           : BrokenTransferState(bytesDone));
    }  // the timer reports and the file is closed here

    if (cutToWritten && bytesDone >= 0)
        boost::filesystem::resize_file(path, static_cast<boost::uintmax_t>(bytesDone.load()));
    return false;
}

bool BackgroundDownloader::DescribedSizeHolds(const DownloadRequest& request, int64_t announced)
{
    if (request.expectedSize <= 0 || announced < 0 || announced == request.expectedSize)
        return true;
    kDownloadLog.Log(Error, "The server announces ", announced, " bytes for ", request.targetPath,
                     " while the description announces ", request.expectedSize, " bytes");
    return false;
}

int64_t BackgroundDownloader::PrepareTarget(const DownloadRequest& request,
                                            const boost::filesystem::path& path)
{
    SetState(DownloadState::Running);
    const int64_t start = ChooseStartOffset(path, request.resumeOffset, request.expectedSize);
    progress = InitialProgress(request);
    bytesDone = start;
    // From the start, nothing of an older file may stay behind the new end.
    if (start == 0 || !boost::filesystem::exists(path))
        boost::filesystem::ofstream(path, std::ios::out | std::ios::binary | std::ios::trunc);
    return start;
}

bool BackgroundDownloader::StartTransfer(const std::string& address, int64_t start, std::ostream& file)
{
    webRequest->rangeStart = start;
    webRequest->Send(address, HeaderMap());
    bool cutToWritten = false;
    if (webRequest->success && AnsweredWholeResource(*webRequest, start))
    {
        // Writing the whole resource at the resume offset would corrupt the file: write it
        // from the start and cut off the old tail afterwards.
        kDownloadLog.Log(Info, "Whole file received for a request from ", start, "; writing from the start");
        start = 0;
        webRequest->rangeStart = 0;
        bytesDone = 0;
        file.seekp(0);
        cutToWritten = true;
    }
    expectedTotal = start + webRequest->contentLength;
    return cutToWritten;
}

void BackgroundDownloader::TransferBody(const DownloadRequest& request, std::ostream& file,
                                        FileWriteBuffer& fileBuffer)
{
    if (currentIndex < 0)
        fileExtension = webRequest->extension;
    else
        fileExtensions.at(static_cast<size_t>(currentIndex)) = webRequest->extension;
    progress = static_cast<double>(webRequest->progress);

    // Nothing beyond the described size reaches the file.
    webRequest->maxBodyBytes = request.expectedSize > 0 ? request.expectedSize - webRequest->rangeStart : -1;
    while (webRequest->HasMoreData())
    {
        webRequest->ReadChunk(file);
        if (!file)
        {
            SetState(DownloadState::Interrupted);
            break;
        }
        progress = static_cast<double>(webRequest->progress);
        bytesDone = static_cast<int64_t>(webRequest->written);
        // A stop also wakes a read that waits for the server (see Stop).
        if (keepRunning.exchange(1) == 0 || webRequest->Aborted())
        {
            SetState(DownloadState::Paused);
            break;
        }
    }
    webRequest->maxBodyBytes = -1;
    if (webRequest->tooLarge && state == DownloadState::Running)
    {
        kDownloadLog.Log(Error, "The server sent at least ", request.expectedSize + 1, " bytes for ",
                         request.targetPath, " while the description announces ", request.expectedSize,
                         " bytes");
        SetState(DownloadState::Failed);
    }

    // Pending bytes reach the file here; a failed write is a broken transfer.
    if (!fileBuffer.Close() && state == DownloadState::Running)
        SetState(DownloadState::Interrupted);
    if (state != DownloadState::Running)
        return;
    const RequestStatus status = webRequest->status;
    if (status == RequestStatus::Interrupted)
        SetState(DownloadState::Interrupted);
    else if (status != RequestStatus::Complete)
        SetState(BrokenTransferState(bytesDone));
}

void BackgroundDownloader::FinishFile(const DownloadRequest& request, const boost::filesystem::path& path,
                                      DigestPipeline* received)
{
    kDownloadLog.Log(Info, "Download complete (", QuotedPath(path.string()), ")");
    const DownloadState verdict = Verify(request, currentIndex, path, received);
    const int index = currentIndex;
    if (index < 0 || verdict != DownloadState::Done)
    {
        SetState(verdict);
        return;
    }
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
}  // namespace Veltrix::UpdateManager
