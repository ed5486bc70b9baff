// Downloads from nginx, an independent server with its own range handling, in process and
// through updater-cli (including a process killed half-way and resumed by the next one).
#include <gtest/gtest.h>

#include <csignal>

#include "DownloadTestFixture.h"
#include "common/BackgroundProcess.h"
#include "common/Eventually.h"
#include "common/NginxServer.h"
#include "common/RunProcess.h"
#include "common/TempDir.h"

using namespace Veltrix::UpdateManager;
using namespace downloadtest;
using testcommon::BackgroundProcess;
using testcommon::CliPath;
using testcommon::Eventually;
using testcommon::NginxServer;
using testcommon::TempDir;

namespace
{
// The same file at full speed and, below /slow/, at 128 KiB/s so that a test can stop it
// half-way.
class NginxDownloadTest : public ::testing::Test
{
protected:
    // Skips when nginx is missing, otherwise starts one nginx whose /slow/ location is limited to
    // 131072 bytes a second and puts the same content at both paths; at that rate the 1572864-byte
    // file takes about 12 s, which leaves time to stop or kill a transfer half-way.
    void SetUp() override
    {
        if (!NginxServer::Available())
            GTEST_SKIP() << "nginx is not installed";
        nginx = std::make_unique<NginxServer>("location /slow/ { limit_rate 131072; }");
        nginx->Put("setup.exe", content);
        nginx->Put("slow/setup.exe", content);
    }

    // Expected checksum taken with Poco's MD5, which the tests treat as independent of the
    // downloader.
    std::string Md5() const { return Md5Of(content); }
    // True only for a strict prefix: shorter than the content and equal to its start byte for
    // byte. An empty file passes, because comparing zero bytes matches, while a complete file
    // fails.
    bool IsContentPrefix(const std::string& path) const
    {
        const std::string partial = TempDir::Read(path);
        return partial.size() < content.size() && content.compare(0, partial.size(), partial) == 0;
    }

    // 1536 KiB, that is 1572864 bytes of the seed-11 pattern, served by both locations.
    const std::string content = Pattern(1536 * 1024, 11);
    std::unique_ptr<NginxServer> nginx;
    TempDir dir;
};
}  // namespace

// Every case must end Done with the whole content, whether the target is missing, holds 20000 or
// 700000 correct bytes, or is already complete; ExpectedTotal must report the full size in each
// case.
TEST_F(NginxDownloadTest, ResumesWhateverIsOnDisk)
{
    struct Case
    {
        const char* name;
        long long onDisk;  // a prefix of the file; -1: no file
    };
    const Case cases[] = {
        {"nothing on disk", -1},
        {"small partial file", 20000},
        {"large partial file", 700000},
        {"whole file already there", static_cast<long long>(content.size())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string target = dir.File("setup.exe");
        // Deletes the previous case's finished file so that each case starts from exactly the
        // state it describes.
        std::remove(target.c_str());
        // An onDisk of -1 leaves no file at all; any other value writes that many bytes from the
        // start of the content.
        if (c.onDisk >= 0)
            dir.Write("setup.exe", content.substr(0, static_cast<size_t>(c.onDisk)));
        BackgroundDownloader downloader;
        DownloadRequest request;
        request.url = nginx->Url("/setup.exe");
        request.targetPath = target;
        request.checksum = Md5();
        request.expectedSize = static_cast<int64_t>(content.size());
        // nginx's error log is printed only when the end state is wrong.
        EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Done) << nginx->ErrorLog();
        EXPECT_TRUE(TempDir::Read(target) == content);
        EXPECT_EQ(downloader.ExpectedTotal(), static_cast<int64_t>(content.size()));
    }
}

// Stop on a running transfer must pause it after data has arrived, with the file size equal to
// BytesDone and the bytes a correct prefix. A second Stop while paused must change nothing, and
// the same downloader must then be able to finish the file.
TEST_F(NginxDownloadTest, StopPausesAfterAChunkAndKeepsTheFile)
{
    BackgroundDownloader downloader;
    DownloadRequest request;
    request.url = nginx->Url("/slow/setup.exe");
    request.targetPath = dir.File("setup.exe");
    request.checksum = Md5();
    request.expectedSize = static_cast<int64_t>(content.size());
    downloader.StartDownload(request);
    // Waits for the first bytes so that Stop interrupts a transfer that is under way rather than
    // one still connecting.
    ASSERT_TRUE(Eventually([&] { return downloader.BytesDone() > 0; }));

    downloader.Stop();
    EXPECT_EQ(downloader.GetState(), DownloadState::Paused);
    EXPECT_EQ(FileSize(request.targetPath), downloader.BytesDone());
    EXPECT_TRUE(IsContentPrefix(request.targetPath));
    downloader.Stop();
    EXPECT_EQ(downloader.GetState(), DownloadState::Paused);

    // Only the URL changes, to the unthrottled path, so the rest arrives quickly; the target and
    // checksum stay the same.
    request.url = nginx->Url("/setup.exe");
    EXPECT_EQ(RunToEnd(downloader, request), DownloadState::Done);
    EXPECT_TRUE(TempDir::Read(request.targetPath) == content);
}

// Runs updater-cli download once per case and checks its exit code and stdout: 0 with "done", 1
// with "failed" when the download cannot be vouched for or fails, 2 with no stdout for malformed
// arguments.
TEST_F(NginxDownloadTest, CliEndStatesAndExitCodes)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;  // after "download"; URL and FILE substituted below
        std::string out;
        int exit;
    };
    const std::string url = nginx->Url("/setup.exe");
    const std::string file = dir.File("out.exe");
    // Upper-case copy of the checksum, so that one case checks that the comparison ignores case.
    std::string upper = Md5();
    for (char& ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const Case cases[] = {
        {"verified download",
         {url, file, "--md5", Md5(), "--size", std::to_string(content.size())},
         "done\n",
         0},
        {"wrong checksum", {url, file, "--md5", std::string(32, 'a')}, "failed\n", 1},
        {"checksum in capitals", {url, file, "--md5", upper}, "done\n", 0},
        {"no checksum: nothing vouches for the file", {url, file}, "failed\n", 1},
        {"missing on the server", {nginx->Url("/nothing.exe"), file, "--md5", Md5()}, "failed\n", 1},
        {"ftp is refused", {"ftp://127.0.0.1/setup.exe", file, "--md5", Md5()}, "failed\n", 1},
        {"no arguments", {}, "", 2},
        {"FILE missing", {url}, "", 2},
        {"size not a number", {url, file, "--size", "12kb"}, "", 2},
        {"option without value", {url, file, "--md5"}, "", 2},
        {"unknown option", {url, file, "--fast"}, "", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removes the output of the previous case so that a failing case cannot pass on a file
        // left behind.
        std::remove(file.c_str());
        std::vector<std::string> args{"download"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BackgroundProcess cli(CliPath(), args);
        EXPECT_EQ(cli.Wait(), c.exit) << cli.Err();
        EXPECT_EQ(cli.Out(), c.out);
        // The file content is checked only for cases that exit with 0.
        if (c.exit == 0)
        {
            EXPECT_TRUE(TempDir::Read(file) == content);
        }
    }
}

// A first CLI run on the throttled path is interrupted by a signal and a second run on the fast
// path must complete the same file. SIGINT must give exit code 1 and "paused"; SIGKILL gives no
// output and 128 plus the signal number, 137.
TEST_F(NginxDownloadTest, CliInterruptedThenResumedByTheNextRun)
{
    struct Case
    {
        const char* name;
        int signal;
        int exit;
        std::string out;
    };
    const Case cases[] = {
        {"Ctrl-C pauses", SIGINT, 1, "paused\n"},
        {"killed outright", SIGKILL, 128 + SIGKILL, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string file = dir.File("setup.exe");
        std::remove(file.c_str());
        // The log of the second run goes to a separate temporary directory, apart from the
        // download directory.
        TempDir runDir;
        {
            BackgroundProcess first(CliPath(),
                                    {"download", nginx->Url("/slow/setup.exe"), file, "--md5", Md5()});
            // Far enough that the next run asks for a range.
            ASSERT_TRUE(Eventually([&] { return FileSize(file) > 65536; })) << first.Err();
            // Sends this case's signal to the first run once the file has grown past 65536 bytes.
            first.Signal(c.signal);
            EXPECT_EQ(first.Wait(), c.exit) << first.Err();
            EXPECT_EQ(first.Out(), c.out);
        }
        // Whatever the signal, the file left behind must be a correct strict prefix of the
        // content.
        EXPECT_TRUE(IsContentPrefix(file)) << FileSize(file);

        // The second run logs at debug level to this file; a "206 Partial Content" line in it
        // shows that the run continued the file with a range request instead of downloading it
        // from the start.
        const std::string log = runDir.File("resume.log");
        BackgroundProcess second(CliPath(), {"download", nginx->Url("/setup.exe"), file, "--md5", Md5()},
                                 {{"UPDATER_LOG", log}, {"UPDATER_LOG_LEVEL", "debug"}});
        EXPECT_EQ(second.Wait(), 0) << second.Err();
        EXPECT_EQ(second.Out(), "done\n");
        EXPECT_TRUE(TempDir::Read(file) == content);
        EXPECT_NE(TempDir::Read(log).find("206 Partial Content"), std::string::npos)
            << "resumed with a range";
    }
}
