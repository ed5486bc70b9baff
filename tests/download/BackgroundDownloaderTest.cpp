// List downloads, the skip list, stopping, refused schemes.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "DownloadTestFixture.h"
#include "common/LogCapture.h"
#include "common/ScriptedHttpServer.h"
#include "common/TempDir.h"

using namespace Veltrix::UpdateManager;
using namespace downloadtest;
using testcommon::LogCapture;
using testcommon::RecordedRequest;
using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using testcommon::TempDir;

namespace
{
// Three components of 100, 200 and 700 bytes served under /c0.bin, /c1.dat, /c2.zip.
struct ComponentSet
{
    // The sizes 100, 200 and 700 sum to 1000, so size-weighted progress fractions come out as
    // round numbers.
    std::vector<std::string> contents{Pattern(100, 1), Pattern(200, 2), Pattern(700, 3)};
    std::vector<std::string> names{"c0.bin", "c1.dat", "c2.zip"};

    std::vector<DownloadRequest> Requests(const ScriptedHttpServer& server, const TempDir& dir) const
    {
        std::vector<DownloadRequest> list;
        for (size_t i = 0; i < contents.size(); ++i)
        {
            DownloadRequest request;
            request.url = server.Url("/" + names[i]);
            request.targetPath = dir.File(names[i]);
            // Each entry carries the MD5 of its content, its exact size, and a distinct hash value
            // (hash0, hash1, hash2) for the skip list to match.
            request.checksum = Md5Of(contents[i]);
            request.expectedSize = static_cast<int64_t>(contents[i].size());
            request.hash = "hash" + std::to_string(i);
            list.push_back(request);
        }
        return list;
    }

    // Any target outside the three names gets a 404, so a wrong URL shows up as a failed download
    // rather than as wrong content.
    ScriptedReply Serve(const RecordedRequest& request) const
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (request.target == "/" + names[i])
                return ScriptedReply::Ok(contents[i]);
        return ScriptedReply::Status(404);
    }
};

// A gate the server's handler waits at, so the test can look at a download in flight.
struct Gate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool arrived = false;
    bool open = false;

    // Called from the server's handler: it marks arrival, then blocks that request until Open(),
    // holding back the reply.
    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(mutex);
        arrived = true;
        changed.notify_all();
        // The predicate form copes with spurious wakeups and with Open() arriving before the wait
        // starts.
        changed.wait(lock, [this] { return open; });
    }
    void AwaitArrival()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return arrived; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
};
}  // namespace

TEST(BackgroundDownloaderTest, ListProgressWeighsFilesBySize)
{
    LogCapture capture;
    TempDir dir;
    ComponentSet set;
    Gate gate;
    ScriptedHttpServer server;
    server.SetHandler(
        [&](const RecordedRequest& r)
        {
            if (r.target == "/c1.dat")
                gate.ArriveAndWait();
            return set.Serve(r);
        });
    std::vector<DownloadRequest> list = set.Requests(server, dir);
    // The second file is half there: its progress starts at 0.5.
    dir.Write("c1.dat", set.contents[1].substr(0, 100));
    // Tells the downloader that the first 100 bytes of c1.dat are already on disk.
    list[1].resumeOffset = 100;

    BackgroundDownloader downloader;
    downloader.StartDownloads(list);
    gate.AwaitArrival();
    // At the gate, c0 is done (weight 100 of 1000) and c1 has 100 of its 200 bytes, so progress is
    // (100 + 200 × 0.5) / 1000 = 0.2. c2 has not started.
    EXPECT_DOUBLE_EQ(downloader.GetProgress(), (100 + 200 * 0.5) / 1000);
    EXPECT_EQ(downloader.GetState(), DownloadState::Running);
    // The gate must open before waiting, or the handler stays blocked and WaitForTask times out.
    gate.Open();
    ASSERT_TRUE(downloader.WaitForTask(std::chrono::seconds(30)));

    EXPECT_EQ(downloader.GetState(), DownloadState::Done) << capture.Text();
    EXPECT_DOUBLE_EQ(downloader.GetProgress(), 1.0);
    EXPECT_EQ(downloader.RequestCount(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(TempDir::Read(dir.File(set.names[i])) == set.contents[i]) << i;
        // ComputedChecksums holds one entry per list position, each matched against that request's
        // MD5.
        EXPECT_EQ(downloader.ComputedChecksums().at(i), list[i].checksum);
    }
    EXPECT_EQ(downloader.FileExtensions(), (std::vector<std::string>{".bin", ".dat", ".zip"}));
    EXPECT_EQ(downloader.ComputedChecksum(), "") << "list mode leaves the single slot empty";
}

TEST(BackgroundDownloaderTest, SkipListLeavesOutEntriesForOneList)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> skip;
        std::vector<std::string> fetched;  // request targets in order
    };
    const Case cases[] = {
        {"nothing skipped", {}, {"/c0.bin", "/c1.dat", "/c2.zip"}},
        {"middle entry skipped", {"hash1"}, {"/c0.bin", "/c2.zip"}},
        {"every entry skipped: done without touching any", {"hash0", "hash1", "hash2"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets its own server and folder, so request targets and files do not carry over
        // between cases.
        TempDir dir;
        ComponentSet set;
        ScriptedHttpServer server;
        server.SetHandler([&](const RecordedRequest& r) { return set.Serve(r); });
        BackgroundDownloader downloader;
        // Set through the accessor before StartDownloads; the test later expects this list to be
        // cleared once the run ends.
        downloader.SkipHashes() = c.skip;

        downloader.StartDownloads(set.Requests(server, dir));
        ASSERT_TRUE(downloader.WaitForTask(std::chrono::seconds(30)));

        EXPECT_EQ(downloader.GetState(), DownloadState::Done);
        EXPECT_EQ(downloader.RequestCount(), c.fetched.size());
        // Skipped entries still keep their slots in ComputedChecksums and FileExtensions, which
        // stay sized to the whole list of three.
        EXPECT_EQ(downloader.ComputedChecksums().size(), 3u);
        EXPECT_EQ(downloader.FileExtensions().size(), 3u);
        EXPECT_TRUE(downloader.SkipHashes().empty()) << "a skip list serves one list only";
        std::vector<std::string> targets;
        for (const RecordedRequest& r : server.Requests())
            targets.push_back(r.target);
        EXPECT_EQ(targets, c.fetched);
        // Progress reaches 1.0 even when every entry is skipped and nothing is fetched.
        EXPECT_DOUBLE_EQ(downloader.GetProgress(), 1.0);
    }
}

TEST(BackgroundDownloaderTest, FailedEntryEndsTheList)
{
    TempDir dir;
    ComponentSet set;
    ScriptedHttpServer server;
    server.SetHandler([&](const RecordedRequest& r) { return set.Serve(r); });
    std::vector<DownloadRequest> list = set.Requests(server, dir);
    // Only the second entry's expected checksum is wrong, so the first succeeds, the second is
    // fetched and rejected, and the run stops before the third.
    list[1].checksum = Md5Of("something else");

    BackgroundDownloader downloader;
    downloader.StartDownloads(list);
    ASSERT_TRUE(downloader.WaitForTask(std::chrono::seconds(30)));
    EXPECT_EQ(downloader.GetState(), DownloadState::Failed);
    EXPECT_EQ(server.Requests().size(), 2u) << "the third file is not fetched";
    // The third target file must not exist at all.
    EXPECT_EQ(FileSize(dir.File("c2.zip")), -1);
}

TEST(BackgroundDownloaderTest, EmptyListChangesNothing)
{
    BackgroundDownloader downloader;
    downloader.StartDownloads({});
    // A zero timeout still reports success, because an empty list starts no task, and the state
    // stays Idle.
    EXPECT_TRUE(downloader.WaitForTask(std::chrono::milliseconds(0)));
    EXPECT_EQ(downloader.GetState(), DownloadState::Idle);
    EXPECT_EQ(downloader.RequestCount(), 0u);
    downloader.Stop();
    downloader.Stop();  // twice: nothing to wait for
}

TEST(BackgroundDownloaderTest, UnsupportedSchemeFailsAtOnce)
{
    // The uppercase FTP entry checks that scheme matching ignores case; file and gopher must be
    // refused the same way.
    const char* urls[] = {"ftp://example.invalid/setup.exe", "FTP://example.invalid/setup.exe",
                          "file:///etc/passwd", "gopher://example.invalid/x"};
    for (const char* url : urls)
    {
        SCOPED_TRACE(url);
        LogCapture capture;
        TempDir dir;
        BackgroundDownloader downloader;
        DownloadRequest request;
        request.url = url;
        request.targetPath = dir.File("setup.exe");
        // A checksum of the right length, so only the scheme can cause the failure.
        request.checksum = std::string(32, '0');
        downloader.StartDownload(request);
        // The refusal happens inside StartDownload itself: the state is already Failed when the
        // call returns.
        EXPECT_EQ(downloader.GetState(), DownloadState::Failed) << "before any task could run";
        // The scheme is the text before the first colon, e.g. "FTP" from the second URL, and the
        // error log must quote it once, in its original case.
        const std::string scheme = std::string(url).substr(0, std::string(url).find(':'));
        EXPECT_EQ(capture.Count("download", "error", "\"" + scheme + "\""), 1u) << capture.Text();
        EXPECT_EQ(FileSize(request.targetPath), -1);
    }
}

TEST(BackgroundDownloaderTest, StateChangesAreLoggedFromTo)
{
    LogCapture capture;
    TempDir dir;
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Ok("payload"));
    BackgroundDownloader downloader;
    DownloadRequest request;
    request.url = server.Url("/p.bin");
    request.targetPath = dir.File("p.bin");
    request.checksum = Md5Of("payload");
    EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Done);
    const std::string text = capture.Text();
    const size_t running = text.find("Download state idle -> running");
    const size_t done = text.find("Download state running -> done");
    EXPECT_NE(running, std::string::npos) << text;
    EXPECT_NE(done, std::string::npos) << text;
    EXPECT_LT(running, done);
    // expectedSize is left unset in this request, and the start line must report it as 0.
    EXPECT_EQ(capture.Count("download", "info",
                            "HttpDownload Start " + request.url + " -> \"" + request.targetPath +
                                "\" (expected size: 0, checksum: " + request.checksum),
              1u);
}
