// One file through BackgroundDownloader against the scripted server: where the transfer
// starts, what the server answers, and what ends up on disk.
#include <gtest/gtest.h>

#include <functional>

#include "DownloadTestFixture.h"
#include "common/LogCapture.h"
#include "common/ScriptedHttpServer.h"
#include "common/TempDir.h"

using namespace Veltrix::UpdateManager;
using namespace downloadtest;
using testcommon::RecordedRequest;
using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using testcommon::TempDir;

namespace
{
using Reply = std::function<ScriptedReply(const std::string& content, const RecordedRequest&)>;

// Wraps a maker that needs only the content into a Reply that ignores the recorded request. Fixed
// answers such as a plain 200 or an error status can then share the table column with ServeRanges,
// which reads the request.
Reply Always(std::function<ScriptedReply(const std::string&)> make)
{
    return [make](const std::string& content, const RecordedRequest&) { return make(content); };
}

// What the target file must hold at the end.
enum class OnDiskAfter
{
    // Used by successful runs: the file must equal the full served content byte for byte, whatever
    // was on disk before the run.
    Content,    // exactly the served content
    // Compared with the exact bytes the row wrote before the run.
    Unchanged,  // what was there before
    // Paired with Case::prefix and checked as content.substr(0, prefix), so the file must hold
    // exactly those bytes, neither fewer nor more.
    Prefix,     // the first `prefix` bytes of the content, nothing more
};

// One table row: the target file before the run, the server's answer, and the Range header, final
// state and file bytes expected afterwards.
struct Case
{
    const char* name;
    long long onDisk;     // bytes already in the target file; -1: no file
    long long staleFrom;  // bytes of the file from here on are garbage; -1: none
    Reply reply;          // null: ServeRanges
    std::string range;    // expected Range header; empty: none sent
    DownloadState state;
    OnDiskAfter after;
    // Read only for OnDiskAfter::Prefix; rows that omit it leave 0.
    long long prefix = 0;
    // Sets both the served content and expectedSize. Only the oversized partial-file row shrinks
    // it, to 40000, so that its 100000 bytes on disk exceed the described size.
    size_t contentSize = 150000;
};
}  // namespace

TEST(HttpDownloadTest, StartOffsetAnswerAndResultTable)
{
    // The Range values follow one rule. With more than 32768 bytes on disk the request starts
    // 32768 bytes before the end of the file, so 100000 gives bytes=67232- and 32769 gives
    // bytes=1-. With 32768 or fewer bytes the run starts at 0 and sends no Range.
    const Case cases[] = {
        {"no file: created, whole download", -1, -1, nullptr, "", DownloadState::Done, OnDiskAfter::Content},
        {"20000 bytes: restarts at 0 over the file", 20000, 0, nullptr, "", DownloadState::Done,
         OnDiskAfter::Content},
        {"exactly at the threshold: restarts at 0", 32768, -1, nullptr, "", DownloadState::Done,
         OnDiskAfter::Content},
        {"one byte past the threshold", 32769, -1, nullptr, "bytes=1-", DownloadState::Done,
         OnDiskAfter::Content},
        {"100000 bytes resume at 67232, torn tail fetched again", 100000, 67232, nullptr, "bytes=67232-",
         DownloadState::Done, OnDiskAfter::Content},
        {"whole file already on disk: last 32768 bytes fetched again", 150000, -1, nullptr, "bytes=117232-",
         DownloadState::Done, OnDiskAfter::Content},
        {"200 to a ranged request is written from the start", 100000, -1, Always(ScriptedReply::Ok),
         "bytes=67232-", DownloadState::Done, OnDiskAfter::Content},
        {"partial file larger than the described size: dropped, whole download", 100000, 0,
         Always(ScriptedReply::Ok), "", DownloadState::Done, OnDiskAfter::Content, 0, 40000},
        {"error status, resumed file of 40000: too little to continue", 40000, -1,
         Always([](const std::string&) { return ScriptedReply::Status(500, "oops"); }), "bytes=7232-",
         DownloadState::Failed, OnDiskAfter::Unchanged},
        {"error status, resumed file of 100000: worth continuing", 100000, -1,
         Always([](const std::string&) { return ScriptedReply::Status(503, "busy"); }), "bytes=67232-",
         DownloadState::Interrupted, OnDiskAfter::Unchanged},
        {"416 with the real total: file left for a retry", 150000, -1,
         Always(
             [](const std::string& c) {
                 return ScriptedReply::Status(416).Header("Content-Range",
                                                          "bytes */" + std::to_string(c.size()));
             }),
         "bytes=117232-", DownloadState::Interrupted, OnDiskAfter::Unchanged},
        {"cut with Content-Length: interrupted whatever the count", -1, -1,
         Always(
             [](const std::string& c)
             {
                 ScriptedReply reply = ScriptedReply::Ok(c);
                 // The body stops after 20000 bytes although Content-Length announced all 150000,
                 // so the shortfall is visible and the run ends Interrupted instead of being
                 // verified.
                 reply.cutAfter = 20000;
                 return reply;
             }),
         "", DownloadState::Interrupted, OnDiskAfter::Prefix, 20000},
        {"no Content-Length, whole body: the checksum decides", -1, -1,
         Always(
             [](const std::string& c)
             {
                 ScriptedReply reply = ScriptedReply::Ok(c);
                 // Without Content-Length the closed connection is the only end marker. Here the
                 // whole body arrives, and the MD5 check accepts it.
                 reply.sendContentLength = false;
                 return reply;
             }),
         "", DownloadState::Done, OnDiskAfter::Content},
        {"no Content-Length, cut: looks complete, fails verification", -1, -1,
         Always(
             [](const std::string& c)
             {
                 ScriptedReply reply = ScriptedReply::Ok(c);
                 reply.sendContentLength = false;
                 // Cut at 100000 with no length to compare against, the body looks complete. The
                 // 100000 bytes stay on disk and verification fails the run rather than
                 // interrupting it.
                 reply.cutAfter = 100000;
                 return reply;
             }),
         "", DownloadState::Failed, OnDiskAfter::Prefix, 100000},
        {"no Content-Length on a resumed request: the described size checks it", 100000, -1,
         [](const std::string& c, const RecordedRequest& r)
         {
             // The ranged answer from ServeRanges minus its Content-Length. Resuming at 67232, the
             // kept prefix plus the received bytes reach expectedSize, and the row ends Done.
             ScriptedReply reply = ServeRanges(c, r);
             reply.sendContentLength = false;
             return reply;
         },
         "bytes=67232-", DownloadState::Done, OnDiskAfter::Content},
    };

    // Each row gets a fresh directory, server and downloader, so rows cannot affect each other.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string content = Pattern(c.contentSize, 7);
        TempDir dir;
        const std::string target = dir.File("setup.exe");
        std::string before;
        if (c.onDisk >= 0)
        {
            // The start of the same pattern the server serves, then garbage from staleFrom on.
            before = Pattern(static_cast<size_t>(c.onDisk), 7);
            // Overwrites from staleFrom to the end with '#', keeping the length at onDisk. The
            // 100000-byte row garbles exactly the 32768 bytes from 67232 that the resume fetches
            // again, so Content proves they were downloaded again. The 20000-byte row garbles
            // everything, so Content proves the restart overwrote the file.
            if (c.staleFrom >= 0)
                before.replace(static_cast<size_t>(c.staleFrom), std::string::npos,
                               std::string(static_cast<size_t>(c.onDisk - c.staleFrom), '#'));
            dir.Write("setup.exe", before);
        }

        ScriptedHttpServer server;
        const Reply reply = c.reply ? c.reply : Reply(ServeRanges);
        // The handler captures reply and content by reference; both are declared before the server
        // and therefore outlive it.
        server.SetHandler([&](const RecordedRequest& r) { return reply(content, r); });

        BackgroundDownloader downloader;
        DownloadRequest request;
        request.url = server.Url("/files/setup.exe");
        request.targetPath = target;
        // The MD5 of the served content; rows that end Done compare ComputedChecksum with it
        // below.
        request.checksum = Md5Of(content);
        // A file already larger than this size is discarded and downloaded whole, as in the
        // 40000-byte row.
        request.expectedSize = static_cast<int64_t>(content.size());
        request.resumeOffset = 0;  // the file on disk decides in single mode

        EXPECT_EQ(RunToEnd(downloader, request), c.state) << DownloadStateName(downloader.GetState());
        const auto requests = server.Requests();
        // Exactly one request per row: a run never retries on its own, even after an error status
        // or a cut.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].Header("Range"), c.range);
        // Checked separately because an empty expected value means the header must be absent, not
        // merely empty.
        EXPECT_EQ(requests[0].HasHeader("Range"), !c.range.empty());

        const std::string after = TempDir::Read(target);
        switch (c.after)
        {
            case OnDiskAfter::Content:
                // Compared with == inside EXPECT_TRUE so that a failure prints only the size, not
                // two strings of up to 150000 bytes.
                EXPECT_TRUE(after == content) << "file size " << after.size();
                break;
            case OnDiskAfter::Unchanged:
                EXPECT_TRUE(after == before) << "file size " << after.size();
                break;
            case OnDiskAfter::Prefix:
                EXPECT_TRUE(after == content.substr(0, static_cast<size_t>(c.prefix)))
                    << "file size " << after.size();
                break;
        }
        // Only successful runs must report the MD5 of the served content and take the extension
        // from the target name setup.exe.
        if (c.state == DownloadState::Done)
        {
            EXPECT_EQ(downloader.ComputedChecksum(), request.checksum);
            EXPECT_EQ(downloader.FileExtension(), ".exe");
        }
    }
}

TEST(HttpDownloadTest, InterruptedDownloadResumesToVerifiedFile)
{
    const std::string content = Pattern(200000, 3);
    TempDir dir;
    ScriptedHttpServer server;
    // Only the first request is cut, after 90000 bytes. The flag is cleared on every call, so the
    // second run gets its full range.
    bool cut = true;
    server.SetHandler(
        [&](const RecordedRequest& r)
        {
            ScriptedReply reply = ServeRanges(content, r);
            if (cut)
                reply.cutAfter = 90000;
            cut = false;
            return reply;
        });
    BackgroundDownloader downloader;
    DownloadRequest request;
    request.url = server.Url("/setup.bin");
    request.targetPath = dir.File("setup.bin");
    request.checksum = Md5Of(content);
    request.expectedSize = 200000;

    // The same downloader and request run twice. The first run stops Interrupted with the 90000
    // received bytes on disk.
    EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Interrupted);
    EXPECT_EQ(FileSize(request.targetPath), 90000);
    EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Done);
    // The second run resumes 32768 bytes before the end of the kept file: 90000 - 32768 = 57232.
    EXPECT_EQ(server.Requests().at(1).Header("Range"), "bytes=57232-");
    EXPECT_TRUE(TempDir::Read(request.targetPath) == content);
}

// The digests are taken while the file is written and the part kept on disk is hashed from the
// disk: whatever the history of the file, only its bytes as they are decide the verdict.
TEST(HttpDownloadTest, VerificationJudgesTheFileOnDisk)
{
    struct Case
    {
        const char* name;
        long long onDisk;       // bytes of the content already in the file; -1: no file
        long long corruptAt;    // a byte of the file on disk changed here before the (last) run; -1: none
        long long cutFirstRun;  // a first run cut after this many bytes; -1: no first run
        bool wrongSha256;
        DownloadState state;
        const char* error;  // the Error line expected; empty: none
    };
    const Case cases[] = {
        {"whole download", -1, -1, -1, false, DownloadState::Done, ""},
        {"resumed download", 100000, -1, -1, false, DownloadState::Done, ""},
        {"corrupted prefix kept on disk is caught", 100000, 10, -1, false, DownloadState::Failed,
         "Bad checksum for "},
        {"interrupted, then resumed: verified", -1, -1, 90000, false, DownloadState::Done, ""},
        {"interrupted, prefix corrupted, resumed: caught", -1, 50000, 90000, false, DownloadState::Failed,
         "Bad checksum for "},
        {"SHA-256 of the received bytes checked too", 100000, -1, -1, true, DownloadState::Failed,
         "Bad SHA-256 for "},
    };
    const std::string content = Pattern(300000, 11);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string target = dir.File("setup.bin");
        if (c.onDisk >= 0)
            dir.Write("setup.bin", content.substr(0, static_cast<size_t>(c.onDisk)));
        ScriptedHttpServer server;
        // A copy of cutFirstRun for the handler. It is set to -1 after the first request, so only
        // a first run is cut and the resumed run is served in full.
        long long cut = c.cutFirstRun;
        server.SetHandler(
            [&](const RecordedRequest& r)
            {
                ScriptedReply reply = ServeRanges(content, r);
                if (cut >= 0)
                    reply.cutAfter = cut;
                cut = -1;
                return reply;
            });
        BackgroundDownloader downloader;
        DownloadRequest request;
        request.url = server.Url("/setup.bin");
        request.targetPath = target;
        request.checksum = Md5Of(content);
        // The sixty-four '0' characters differ from this content's SHA-256, so the MD5 passes and
        // only the SHA-256 check fails the row. An empty string leaves SHA-256 unchecked, as the
        // Done rows show.
        request.sha256 = c.wrongSha256 ? std::string(64, '0') : std::string();
        request.expectedSize = static_cast<int64_t>(content.size());
        // Leaves 90000 bytes on disk; the last run below then resumes at 90000 - 32768 = 57232.
        if (c.cutFirstRun >= 0)
        {
            ASSERT_EQ(RunToEnd(downloader, request), DownloadState::Interrupted);
        }
        // XOR with 0x55 always changes the byte. Both corrupted offsets, 10 and 50000, lie before
        // the resume points 67232 and 57232. The damaged byte is therefore kept rather than
        // fetched again, and only hashing the kept part from disk can catch it.
        if (c.corruptAt >= 0)
        {
            std::string onDisk = TempDir::Read(target);
            onDisk[static_cast<size_t>(c.corruptAt)] ^= 0x55;
            dir.Write("setup.bin", onDisk);
        }

        // Started after any first run, so only the Error lines of the judged run are counted.
        testcommon::LogCapture capture;
        EXPECT_EQ(RunToEnd(downloader, request), c.state);
        // Counts every download Error line: none for a Done row, otherwise exactly one, carrying
        // the expected text.
        EXPECT_EQ(capture.Count("download", "error", ""), std::string(c.error).empty() ? 0u : 1u)
            << capture.Text();
        if (*c.error)
        {
            EXPECT_EQ(capture.Count("download", "error", c.error), 1u) << capture.Text();
        }
        const std::string after = TempDir::Read(target);
        // Failed runs also leave a full-size file on disk.
        EXPECT_EQ(after.size(), content.size());
        // This holds for failed rows too: the reported MD5 is that of the bytes actually on disk,
        // corrupted ones included, not that of the served content.
        EXPECT_EQ(downloader.ComputedChecksum(), Md5Of(after)) << "the digest describes the file on disk";
    }
}

TEST(HttpDownloadTest, UnreachableServerIsWorthRetrying)
{
    testcommon::LogCapture capture;
    TempDir dir;
    BackgroundDownloader downloader;
    DownloadRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(testcommon::ClosedPort()) + "/setup.exe";
    request.targetPath = dir.File("setup.exe");
    request.checksum = std::string(32, '0');
    // Failing to connect ends Interrupted, a state worth retrying, rather than Failed.
    EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Interrupted);
    // Exactly one running-to-interrupted transition is logged at debug level.
    EXPECT_EQ(capture.Count("download", "debug", "Download state running -> interrupted"), 1u)
        << capture.Text();
}
