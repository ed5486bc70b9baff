// One file through BackgroundDownloader against a server that is slow, broken or hostile. Each
// row: what the server does, the end state, how long the test waits at most, what is on disk.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <functional>
#include <future>

#include "DownloadTestFixture.h"
#include "common/Eventually.h"
#include "common/LogCapture.h"
#include "common/ScriptedHttpServer.h"
#include "common/TempDir.h"
#include "common/TestPki.h"
#include "web/TransferLimits.h"

using namespace Veltrix::UpdateManager;
using namespace downloadtest;
using namespace std::chrono_literals;
using testcommon::RecordedRequest;
using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using testcommon::TempDir;

namespace
{
// Size of the content in most rows; messages below quote 150000 and 150001 from it.
constexpr size_t kSize = 150000;

using Reply = std::function<ScriptedReply(const std::string& content, const RecordedRequest&)>;

// What the target file holds at the end: the first `bytes` bytes of the content, or the file
// that was there before.
struct OnDisk
{
    // A byte count of the content's prefix, or kUnchanged or kAnyPrefix; both markers are
    // negative, so they never clash with a length.
    long long bytes;  // or one of these:
};
constexpr long long kUnchanged = -1;
constexpr long long kAnyPrefix = -2;  // some prefix, its length depending on timing

// One scenario in EndStatesAndFiles, with what the server does and what the end state, log and
// file must be.
struct Row
{
    const char* server;  // what the server does
    long long partial;   // bytes of the content already on disk; -1: no file
    // Passed as the request's expectedSize.
    int64_t described;   // the size the description announces; 0: none
    Reply reply;
    DownloadState state;
    // The test waits this long plus 5 s for the task to end.
    std::chrono::milliseconds bound;  // the end comes within this time
    OnDisk after;
    const char* logged = "";  // a text some Error line holds, or ""
    // Number of requests the server must have received by the end.
    size_t requests = 1;
    // Smaller than kSize only in rows that need an exact number of 8192-byte blocks.
    size_t contentSize = kSize;  // what the server has to serve
};

// With no Content-Length the body ends only when the connection closes, or never when it is also
// endless.
ScriptedReply WithoutLength(ScriptedReply reply)
{
    reply.sendContentLength = false;
    return reply;
}

// Sends 8192-byte chunks; with last false the terminating chunk is left out, so the body is cut
// short.
ScriptedReply Chunked(ScriptedReply reply, bool last = true)
{
    reply.chunked = true;
    reply.chunkSize = 8192;
    reply.omitLastChunk = !last;
    return reply;
}

// Sets the server's drip interval to one second.
ScriptedReply Dripping(ScriptedReply reply)
{
    reply.dripEvery = 1000ms;
    return reply;
}

ScriptedReply Endless(ScriptedReply reply)
{
    reply.endless = true;
    return reply;
}

// Sets the slow-retrieval window to 300 ms for each test and puts it back to 0 ms, the default, in
// TearDown.
class HostileServer : public ::testing::Test
{
protected:
    // The slow-retrieval window, shortened so that its row ends quickly.
    void SetUp() override { TransferLimits::SetSlowWindowForTests(300ms); }
    void TearDown() override { TransferLimits::SetSlowWindowForTests(0ms); }

    // The checksum is always that of the content served, so failures in the rows come from the
    // size and protocol rules, not from a wrong checksum.
    DownloadRequest RequestFor(const std::string& url, const std::string& target, const std::string& content,
                               int64_t described)
    {
        DownloadRequest request;
        request.url = url;
        request.targetPath = target;
        request.checksum = Md5Of(content);
        request.expectedSize = described;
        return request;
    }
};
}  // namespace

// Each row must end in its state within its bound, with the given number of requests, the given
// file and, where set, an Error line containing its text.
TEST_F(HostileServer, EndStatesAndFiles)
{
    // Worked cases: a body beyond the 150000 bytes described fails with exactly 150000 bytes on
    // disk; a Content-Length differing from the described size fails before any byte is written; a
    // 206 that starts at 0 instead of 67232 leaves the 100000-byte partial as it was.
    const Row rows[] = {
        {"drips one byte a second",
         -1,
         kSize,
         [](const std::string& c, const RecordedRequest&) { return Dripping(ScriptedReply::Ok(c)); },
         DownloadState::Interrupted,
         5s,
         {kAnyPrefix},
         "The server is too slow: fewer than 1024 bytes arrived in 0.3 s"},
        {"endless body without Content-Length",
         -1,
         kSize,
         [](const std::string& c, const RecordedRequest&)
         { return Endless(WithoutLength(ScriptedReply::Ok(c))); },
         DownloadState::Failed,
         5s,
         {static_cast<long long>(kSize)},
         "The server sent at least 150001 bytes for"},
        {"endless body announced with a larger Content-Length",
         -1,
         kSize,
         [](const std::string& c, const RecordedRequest&)
         { return Endless(ScriptedReply::Ok(c).Header("Content-Length", "1000000000000")); },
         DownloadState::Failed,
         5s,
         {0},
         "The server announces 1000000000000 bytes for"},
        {"chunked, cut before the last chunk",
         -1,
         kSize,
         [](const std::string& c, const RecordedRequest&)
         { return Chunked(ScriptedReply::Ok(c.substr(0, 100000)), false); },
         DownloadState::Interrupted,
         5s,
         {100000}},
        {"chunked, 2 x 8192 bytes",
         -1,
         16384,
         [](const std::string& c, const RecordedRequest&) { return Chunked(ScriptedReply::Ok(c)); },
         DownloadState::Done,
         5s,
         {16384},
         "",
         1,
         16384},
        {"ended by closing, 3 x 8192 bytes",
         -1,
         24576,
         [](const std::string& c, const RecordedRequest&) { return WithoutLength(ScriptedReply::Ok(c)); },
         DownloadState::Done,
         5s,
         {24576},
         "",
         1,
         24576},
        {"Content-Length other than described",
         -1,
         kSize - 1,
         [](const std::string& c, const RecordedRequest&) { return ScriptedReply::Ok(c); },
         DownloadState::Failed,
         5s,
         {0},
         "The server announces 150000 bytes for"},
        {"no length, checksum right but shorter than described",
         -1,
         kSize + 10,
         [](const std::string& c, const RecordedRequest&) { return WithoutLength(ScriptedReply::Ok(c)); },
         DownloadState::Failed,
         5s,
         {static_cast<long long>(kSize)},
         "is expected"},
        {"206 that starts at 0 instead of the offset asked for",
         100000,
         kSize,
         [](const std::string& c, const RecordedRequest&)
         {
             return ScriptedReply::Status(206, c).Header("Content-Range",
                                                         "bytes 0-149999/" + std::to_string(c.size()));
         },
         DownloadState::Interrupted,
         5s,
         {kUnchanged},
         "Refused a partial answer that does not start at byte 67232"},
        {"partial larger than the resource (416 gives the total)",
         200000,
         0,
         ServeRanges,
         DownloadState::Done,
         5s,
         {static_cast<long long>(kSize)},
         "",
         2},
        {"partial larger than the resource (206 gives the total)",
         170000,
         0,
         ServeRanges,
         DownloadState::Done,
         5s,
         {static_cast<long long>(kSize)},
         "",
         2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.server);
        testcommon::LogCapture log;
        // The partial file is longer than the content when it is larger than the resource.
        const std::string longer = Pattern(250000, 9);
        // The served content is a prefix of the longer pattern, so any partial file is a correct
        // prefix up to the content's length.
        const std::string content = longer.substr(0, row.contentSize);
        TempDir dir;
        const std::string target = dir.File("setup.exe");
        std::string before;
        // A negative partial leaves before empty and writes no file.
        if (row.partial >= 0)
        {
            before = longer.substr(0, static_cast<size_t>(row.partial));
            dir.Write("setup.exe", before);
        }
        ScriptedHttpServer server;
        // The handler captures row and content by reference; the server is destroyed at the end of
        // the same iteration, before they go.
        server.SetHandler([&](const RecordedRequest& r) { return row.reply(content, r); });

        BackgroundDownloader downloader;
        downloader.StartDownload(RequestFor(server.Url("/setup.exe"), target, content, row.described));
        // ASSERT, because a task still running makes the later checks on the file meaningless.
        ASSERT_TRUE(downloader.WaitForTask(row.bound + 5s)) << "no end within the bound";
        // States are compared by name so that a mismatch prints readable text.
        EXPECT_EQ(DownloadStateName(downloader.GetState()), std::string(DownloadStateName(row.state)));
        EXPECT_EQ(server.Requests().size(), row.requests);
        const std::string after = TempDir::Read(target);
        // kUnchanged compares against the partial written before the download, or against empty
        // when there was none.
        if (row.after.bytes == kUnchanged)
        {
            EXPECT_TRUE(after == before) << "file size " << after.size();
        }
        else if (row.after.bytes == kAnyPrefix)
        {
            EXPECT_TRUE(after.size() < content.size() && content.compare(0, after.size(), after) == 0)
                << "file size " << after.size();
        }
        else
        {
            EXPECT_TRUE(after == content.substr(0, static_cast<size_t>(row.after.bytes)))
                << "file size " << after.size();
        }
        // An empty logged text means the row checks no log line.
        if (*row.logged != '\0')
        {
            EXPECT_NE(log.Text().find(row.logged), std::string::npos) << log.Text();
        }
    }
}

// The first request gets 100000 bytes chunked without the final chunk and ends Interrupted; the
// second, from the same downloader, must ask for bytes=67232-, which is 32768 bytes before the
// 100000 written, and complete the file.
TEST_F(HostileServer, BrokenChunkedBodyIsResumed)
{
    const std::string content = Pattern(kSize, 4);
    TempDir dir;
    ScriptedHttpServer server;
    bool first = true;
    server.SetHandler(
        [&](const RecordedRequest& r)
        {
            ScriptedReply reply = first ? Chunked(ScriptedReply::Ok(content.substr(0, 100000)), false)
                                        : ServeRanges(content, r);
            first = false;
            return reply;
        });
    BackgroundDownloader downloader;
    const DownloadRequest request =
        RequestFor(server.Url("/setup.exe"), dir.File("setup.exe"), content, kSize);
    EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Interrupted);
    EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Done);
    EXPECT_EQ(server.Requests().at(1).Header("Range"), "bytes=67232-");
    EXPECT_TRUE(TempDir::Read(request.targetPath) == content);
}

// Stop ends the transfer whatever the server does: it drips the body, or (TLS) accepts the
// connection and never answers the handshake. The stop must come within a second; the test
// only checks that it came before a generous deadline.
TEST_F(HostileServer, StopEndsAnyWaitAndKeepsThePartialFile)
{
    TransferLimits::SetSlowWindowForTests(0ms);  // the default: the server is not found too slow
    const testcommon::TlsIdentity identity =
        (testcommon::TestPki::Get(), testcommon::TestPki::Get().Identity(testcommon::TestPki::Kind::Valid));
    struct StopRow
    {
        const char* server;
        bool tls;
        bool stall;  // accepts the connection and then neither reads nor answers
    };
    const StopRow rows[] = {
        {"drips the body", false, false},
        {"never answers the request", false, true},
        {"never answers the TLS handshake", true, true},
    };
    for (const StopRow& row : rows)
    {
        SCOPED_TRACE(row.server);
        const std::string content = Pattern(kSize, 5);
        TempDir dir;
        // Only the TLS row gets the identity, so its server waits in the handshake instead of the
        // HTTP request.
        ScriptedHttpServer server(row.tls ? &identity : nullptr);
        if (row.stall)
            server.StallConnections();
        else
            server.SetHandler([&](const RecordedRequest&) { return Dripping(ScriptedReply::Ok(content)); });
        BackgroundDownloader downloader;
        downloader.StartDownload(RequestFor(server.Url("/setup.exe"), dir.File("setup.exe"), content, kSize));
        // Waits for a connection, and below for the request in the dripping row, so that Stop
        // arrives during the transfer rather than before it.
        ASSERT_TRUE(testcommon::Eventually([&] { return server.Connections() > 0; }));
        if (!row.stall)
        {
            ASSERT_TRUE(testcommon::Eventually([&] { return server.Requests().size() == 1; }));
        }
        // Stop runs on its own thread so that wait_for can bound how long it takes.
        auto stopped = std::async(std::launch::async, [&] { downloader.Stop(); });
        ASSERT_EQ(stopped.wait_for(5s), std::future_status::ready) << "Stop did not end the transfer";
        EXPECT_EQ(DownloadStateName(downloader.GetState()), std::string("paused"));
        // The target must exist even in the stalled rows, where no body byte has arrived.
        EXPECT_TRUE(boost::filesystem::exists(dir.File("setup.exe")));
    }
}

// Percent-encoded slash, plus, equals and dot in the path and query must reach the server exactly
// as written, neither decoded nor encoded again.
TEST_F(HostileServer, DownloadUrlReachesTheServerAsWritten)
{
    const std::string content = Pattern(1000, 6);
    TempDir dir;
    ScriptedHttpServer server;
    server.SetHandler([&](const RecordedRequest&) { return ScriptedReply::Ok(content); });
    BackgroundDownloader downloader;
    const std::string target = "/a%2Fb%2Bc%3Dd/set%2eup.exe?sig=a%2Bb%3D%3D&path=%2Fx";
    EXPECT_EQ(RunToEnd(downloader, RequestFor(server.Url(target), dir.File("setup.exe"), content, 1000)),
              DownloadState::Done);
    EXPECT_EQ(server.Requests().at(0).requestLine, "GET " + target + " HTTP/1.1");
}
