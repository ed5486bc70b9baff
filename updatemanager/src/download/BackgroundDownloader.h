#pragma once

#include <atomic>
#include <boost/filesystem/path.hpp>
#include <chrono>
#include <cstdint>
#include <future>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "download/DownloadRequest.h"
#include "download/DownloadState.h"

namespace Veltrix::UpdateManager
{
class DigestPipeline;
class FileWriteBuffer;
class WebRequest;

/// Downloads one product in the background: a single file (the installer) or an ordered
/// list of files (components), one after the other on one task. Partial files are resumed,
/// finished files are checked for size and MD5. The owner polls `GetState` and
/// `GetProgress`; the downloader raises no events.
///
/// Every operation is meant for one controlling thread (the main thread). The task shares
/// only atomics with it while it runs; the other results may be read once the state has
/// left Running.
class BackgroundDownloader
{
public:
    BackgroundDownloader();
    /// Stops the task (see Stop) before the members go.
    ~BackgroundDownloader();
    BackgroundDownloader(const BackgroundDownloader&) = delete;
    BackgroundDownloader& operator=(const BackgroundDownloader&) = delete;

    /// Starts downloading one file (`single` true). A target file already on disk sets the
    /// resume offset to its size. A URL whose scheme is neither http nor https ends in
    /// Failed at once, without a task. `single` false is StartDownloads' own use.
    void StartDownload(const DownloadRequest& request, bool single = true);

    /// Starts downloading a list of files in order, leaving out the entries whose hash is on
    /// the skip list. An empty list changes nothing; a list left empty by the skip list ends
    /// in Done without touching any file.
    void StartDownloads(const std::vector<DownloadRequest>& list);

    /// Asks the task to stop (the state becomes Paused) and waits until it has ended: a transfer
    /// ends within a second whatever the server does (a connection attempt to an address that
    /// does not answer, or a verification, may take longer).
    /// Empties the skip list. Returns at once when no task runs.
    void Stop();

    /// Waits up to `timeout` for the task to end by itself (nothing is stopped). True when no
    /// task is running any more.
    bool WaitForTask(std::chrono::milliseconds timeout) const;

    /// Completed fraction, 0 to 1: of the file in single mode, weighted by the announced
    /// sizes over the whole list in list mode.
    double GetProgress() const;

    DownloadState GetState() const { return state.load(); }
    /// Bytes of the current file known to be on disk.
    int64_t BytesDone() const { return bytesDone.load(); }
    /// Size the current file will have according to the server; 0 before the first answer,
    /// start offset - 1 when the server announced no length.
    int64_t ExpectedTotal() const { return expectedTotal.load(); }

    /// Number of files of the current list download (after the skip list).
    size_t RequestCount() const { return requests.size(); }
    const std::vector<DownloadRequest>& Requests() const { return requests; }
    /// File-name extension (with its dot) the server gave the single file; read after Done.
    const std::string& FileExtension() const { return fileExtension; }
    /// Extensions of the list download, indexed like Requests() (one slot per entry of the
    /// list given to StartDownloads); read after Done.
    const std::vector<std::string>& FileExtensions() const { return fileExtensions; }
    /// MD5 of the single file; read after Done.
    const std::string& ComputedChecksum() const { return computedChecksum; }
    /// MD5s of the list download, indexed like Requests(); read after Done.
    const std::vector<std::string>& ComputedChecksums() const { return computedChecksums; }
    /// Component hashes to leave out of the next StartDownloads; Stop empties it.
    std::vector<std::string>& SkipHashes() { return skipHashes; }

private:
    // Runs on the task: one file, from choosing the start offset to verification.
    void HttpDownload(const DownloadRequest& request);
    // HttpDownload's steps. Enters Running, picks the offset to continue from (dropping a file
    // that is not the one the request expects), sets the first progress and makes sure the
    // file exists; answers the offset.
    int64_t PrepareTarget(const DownloadRequest& request, const boost::filesystem::path& path);
    // One attempt at the file from where its partial file ends. Answers true (having done
    // nothing else) when `mayRestart` and the server's total shows that the partial file is
    // larger than the resource: the caller discards it and tries once more from zero.
    bool TransferFile(const DownloadRequest& request, const std::string& address,
                      const boost::filesystem::path& path, bool mayRestart,
                      std::unique_ptr<DigestPipeline>& received);
    // False (logged) when the server announces another size than the description.
    bool DescribedSizeHolds(const DownloadRequest& request, int64_t announced);
    // Sends the request from `start`. When the server answers with the whole resource instead,
    // rewinds `file` and answers true: the old tail must be cut off once the file is closed.
    bool StartTransfer(const std::string& address, int64_t start, std::ostream& file);
    // Copies the body of a successful answer into `file` until it ends, breaks or a stop is
    // asked for, closes the file, and leaves the state Running only for a complete body.
    void TransferBody(const DownloadRequest& request, std::ostream& file, FileWriteBuffer& fileBuffer);
    // Verifies a completely received file, with the digests taken while it was written when they
    // cover it (`received` may be null), and moves on to the next file of a list.
    void FinishFile(const DownloadRequest& request, const boost::filesystem::path& path,
                    DigestPipeline* received);
    // Runs on the task: the list download loop.
    void DownloadList();
    // The only way the state changes; logs "from -> to".
    void SetState(DownloadState to);
    // Failed with an Error line when the URL names a scheme other than http or https.
    bool RefuseUnsupportedScheme(const DownloadRequest& request);
    // Verification of a finished file, into the single or the list slots.
    DownloadState Verify(const DownloadRequest& request, int index, const boost::filesystem::path& path,
                         DigestPipeline* received);

    std::future<void> task;
    std::atomic<int32_t> keepRunning{0};
    std::atomic<double> progress{0.0};
    std::atomic<DownloadState> state{DownloadState::Idle};
    std::unique_ptr<WebRequest> webRequest;
    std::atomic<int64_t> bytesDone{0};
    std::atomic<int64_t> expectedTotal{0};
    std::string computedChecksum;
    std::vector<std::string> computedChecksums;
    std::string fileExtension;
    std::vector<std::string> fileExtensions;
    std::vector<DownloadRequest> requests;
    std::atomic<int> currentIndex{-1};
    int64_t totalSize = 0;
    std::vector<std::string> skipHashes;
};
}  // namespace Veltrix::UpdateManager
