/*
 * Runs a single file or an ordered list of files on one std::async task, whose transfer steps live
 * in HttpDownload and its helpers. StartDownloads filters the list and fills the per-entry
 * vectors. StartDownload then stops any earlier task, works out the resume offset, resets state
 * and progress and launches the task. While the task runs, the controlling thread sees only
 * atomics. Stop aborts the request and joins the task, and the destructor relies on that.
 */
#include "download/BackgroundDownloader.h"

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <exception>

#include "download/DigestPipeline.h"
#include "download/DownloadResume.h"
#include "download/DownloadUrl.h"
#include "download/TrustedKeys.h"
#include "download/VerifyDownload.h"
#include "support/LogChannel.h"
#include "support/SameHexDigest.h"
#include "web/WebRequest.h"

namespace Veltrix::UpdateManager
{
BackgroundDownloader::BackgroundDownloader() : webRequest(std::make_unique<WebRequest>()) {}

BackgroundDownloader::~BackgroundDownloader()
{
    // The task captures this, so it is joined before the members go.
    Stop();
}

void BackgroundDownloader::SetState(DownloadState to)
{
    // exchange hands back the previous state, so only real changes are logged: Idle to Running
    // logs once, Running to Running not at all.
    const DownloadState from = state.exchange(to);
    if (from != to)
        kDownloadLog.Log(Debug, "Download state ", DownloadStateName(from), " -> ", DownloadStateName(to));
}

bool BackgroundDownloader::RefuseUnsupportedScheme(const DownloadRequest& request)
{
    const std::string scheme = UrlScheme(request.url);
    // An address with no recognisable scheme gives the empty text and passes; case is ignored, so
    // HTTPS passes too.
    if (scheme.empty() || boost::iequals(scheme, "http") || boost::iequals(scheme, "https"))
        return false;
    kDownloadLog.Log(Error, "Unsupported URL scheme \"", scheme, "\" for the download to ",
                     request.targetPath);
    SetState(DownloadState::Failed);
    return true;
}

void BackgroundDownloader::StartDownload(const DownloadRequest& request, bool single)
{
    Stop();
    if (single)
        currentIndex = -1;

    DownloadRequest copy = request;
    try
    {
        // A file already on disk overrides the caller's resumeOffset with its real size; if
        // reading it throws, the caller's offset stays.
        if (boost::filesystem::exists(copy.targetPath))
            copy.resumeOffset = static_cast<int64_t>(boost::filesystem::file_size(copy.targetPath));
    }
    catch (const std::exception& e)
    {
        kDownloadLog.Log(Error, "Error while reading file size for", copy.targetPath, " : ", e.what());
    }

    // These are reset before the scheme check, so a refused URL ends in Failed rather than in an
    // earlier task's state.
    SetState(DownloadState::Idle);
    progress = InitialProgress(copy);
    keepRunning = 1;
    if (RefuseUnsupportedScheme(copy))
        return;

    // Nothing may leave the task: whatever escapes a transfer becomes a state here.
    auto guarded = [this](auto&& work)
    {
        try
        {
            work();
        }
        catch (const std::exception& e)
        {
            kDownloadLog.Log(Error, "Download task ended by an exception: ", e.what());
            // bytesDone at that moment decides: 40000 bytes gives Interrupted, 1000 gives Failed.
            SetState(BrokenTransferState(bytesDone));
        }
        catch (...)
        {
            kDownloadLog.Log(Error, "Download task ended by an unknown exception");
            SetState(BrokenTransferState(bytesDone));
        }
    };
    if (single)
        task =
            std::async(std::launch::async, [this, guarded, copy] { guarded([&] { HttpDownload(copy); }); });
    else
        task = std::async(std::launch::async, [this, guarded] { guarded([&] { DownloadList(); }); });
}

void BackgroundDownloader::DownloadList()
{
    if (requests.empty())
    {
        // Every entry was on the skip list: there is nothing left to fetch.
        currentIndex = -1;
        progress = 1.0;
        SetState(DownloadState::Done);
        return;
    }
    // The loop ends only when currentIndex becomes -1 or the state leaves Idle and Running, so
    // each HttpDownload call must bring one of these about.
    while (currentIndex != -1 && (state == DownloadState::Idle || state == DownloadState::Running))
        HttpDownload(requests[currentIndex]);
}

void BackgroundDownloader::StartDownloads(const std::vector<DownloadRequest>& list)
{
    if (list.empty())
        return;

    std::vector<DownloadRequest> kept;
    int64_t total = 0;
    for (const DownloadRequest& entry : list)
    {
        // Filtering happens before Stop, which empties the skip list.
        if (std::any_of(skipHashes.begin(), skipHashes.end(),
                        [&](const std::string& skip) { return SameHexDigest(skip, entry.hash); }))
            continue;
        kept.push_back(entry);
        total += entry.expectedSize;
    }

    // The lists below are shared with the task: rebuild them only once it has ended.
    Stop();
    requests = std::move(kept);
    computedChecksums.assign(list.size(), std::string());
    fileExtensions.assign(list.size(), std::string());
    totalSize = total;
    currentIndex = 0;
    StartDownload(list[0], false);
}

void BackgroundDownloader::Stop()
{
    keepRunning = 0;
    if (task.valid())
    {
        // Abort unblocks a waiting transfer, get waits for the task, and ClearAbort readies the
        // web request for the next transfer.
        webRequest->Abort();
        task.get();
        webRequest->ClearAbort();
    }
    skipHashes.clear();
}

bool BackgroundDownloader::WaitForTask(std::chrono::milliseconds timeout) const
{
    return !task.valid() || task.wait_for(timeout) == std::future_status::ready;
}

double BackgroundDownloader::GetProgress() const
{
    // The index is read once so that the checks and sums use one value while the task moves it on.
    const int index = currentIndex;
    if (index < 0 || totalSize <= 0 || static_cast<size_t>(index) >= requests.size())
        return progress;
    double done = 0.0;
    for (int i = 0; i < index; ++i)
        done += static_cast<double>(requests[i].expectedSize);
    // With sizes 100 and 300 (total 400), at index 1 with progress 0.5: (100 + 150) / 400 = 0.625.
    done += static_cast<double>(requests[index].expectedSize) * progress;
    return done / static_cast<double>(totalSize);
}

DownloadState BackgroundDownloader::Verify(const DownloadRequest& request, int index,
                                           const boost::filesystem::path& path, DigestPipeline* received)
{
    int64_t measured = bytesDone;
    computedChecksum.clear();
    // Index -1 is single mode; a list index outside computedChecksums makes at() throw.
    std::string& slot = index < 0 ? computedChecksum : computedChecksums.at(static_cast<size_t>(index));
    // A file of another size than described is not accepted, whatever its checksum says.
    const int64_t total = request.expectedSize > 0 ? request.expectedSize : expectedTotal.load();
    // Finish joins the hash thread; when the digests are null, the covered length passed is -1.
    const FileDigests* digests = received != nullptr ? received->Finish() : nullptr;
    const DownloadState result =
        VerifyDownload(request, total, path, measured, slot, TrustedKeys::Instance()->Keys(), digests,
                       digests != nullptr ? received->Covered() : -1);
    bytesDone = measured;
    return result;
}
}  // namespace Veltrix::UpdateManager
