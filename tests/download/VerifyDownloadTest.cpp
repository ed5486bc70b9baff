/*
 * Checks ComputeFileMd5 and the size and checksum verdicts of VerifyDownload against files written
 * to a temporary folder. ComputeFileMd5 must give the lowercase MD5 of the whole file for empty,
 * short, block-sized and uneven lengths, and empty text for a missing path or a folder.
 * VerifyDownload is driven with an expected total and a request checksum. Each row checks the
 * returned state, the measured size and digest written back, and the exact Error lines. The last
 * test pins the wording of those lines, with the path and the values.
 */
#include <gtest/gtest.h>

#include "DownloadTestFixture.h"
#include "common/LogCapture.h"
#include "common/TempDir.h"
#include "download/ComputeFileMd5.h"
#include "download/VerifyDownload.h"

using namespace Veltrix::UpdateManager;
using namespace downloadtest;
using testcommon::LogCapture;
using testcommon::TempDir;

TEST(ComputeFileMd5Test, DigestsWholeFileInLowerCase)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::string expected;
    };
    // The empty file must still give the digest of zero bytes, not empty text; empty text means
    // failure, as the next test shows.
    const Case cases[] = {
        {"empty file gives the digest of zero bytes", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"short text", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"exact multiple of the block size", std::string(16384, '\0'), "ce338fe6899778aacfc28414f2d9498b"},
        {"blocks plus a short tail", std::string(24581, 'x'), "68685e8494315936d3fe55797c25a20e"},
    };
    TempDir dir;
    for (const Case& c : cases)
        EXPECT_EQ(ComputeFileMd5(dir.Write("file", c.content)), c.expected) << c.name;

    // Larger than the read buffer, not a multiple of anything.
    const std::string large = Pattern(3 * 256 * 1024 + 8192 * 5 + 17);
    EXPECT_EQ(ComputeFileMd5(dir.Write("large", large)), ReferenceMd5(large));
}

TEST(ComputeFileMd5Test, MissingOrUnreadableGivesEmptyText)
{
    TempDir dir;
    EXPECT_EQ(ComputeFileMd5(dir.File("missing")), "");
    EXPECT_EQ(ComputeFileMd5(dir.Path()), "") << "a folder is not a file";
}

TEST(VerifyDownloadTest, SizeAndChecksumVerdicts)
{
    const std::string content = "0123456789";
    const std::string md5 = "781e5e245d69b566979b86e28d23f2c7";
    struct Case
    {
        const char* name;
        bool fileExists;
        int64_t expectedTotal;
        std::string checksum;
        DownloadState state;
        int64_t measured;  // -1: the size check does not run
        std::string computed;
        std::vector<std::string> errors;  // texts of the expected Error lines
    };
    // The checks run independently. A wrong size and a wrong checksum are both logged. An unknown
    // size (-1) logs its own error but leaves the verdict to the checksum. An empty checksum fails
    // even when the size matches.
    const Case cases[] = {
        {"size and checksum match", true, 10, md5, DownloadState::Done, 10, md5, {}},
        {"checksum in capitals matches",
         true,
         10,
         "781E5E245D69B566979B86E28D23F2C7",
         DownloadState::Done,
         10,
         md5,
         {}},
        {"checksum in mixed case matches",
         true,
         10,
         "781e5E245D69b566979B86E28D23F2C7",
         DownloadState::Done,
         10,
         md5,
         {}},
        {"a capital digest of other bytes still fails",
         true,
         10,
         "781E5E245D69B566979B86E28D23F2C8",
         DownloadState::Failed,
         10,
         md5,
         {"Bad checksum for "}},
        {"size and checksum both wrong",
         true,
         11,
         std::string(32, '0'),
         DownloadState::Failed,
         10,
         md5,
         {"The size of ", "Bad checksum for "}},
        {"unknown size is logged, checksum decides",
         true,
         -1,
         md5,
         DownloadState::Done,
         -1,
         md5,
         {"Invalid expected size for "}},
        {"no checksum is never accepted",
         true,
         10,
         "",
         DownloadState::Failed,
         10,
         "",
         {"No expected checksum for "}},
        {"neither size nor checksum",
         true,
         -1,
         "",
         DownloadState::Failed,
         -1,
         "",
         {"Invalid expected size for ", "No expected checksum for "}},
        {"missing file", false, 10, md5, DownloadState::Failed, 0, "", {"The size of ", "Bad checksum for "}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        LogCapture capture;
        const std::string path = dir.File("setup.exe");
        if (c.fileExists)
            dir.Write("setup.exe", content);
        DownloadRequest request;
        request.targetPath = path;
        request.checksum = c.checksum;
        // Seeded with -1 and "left over" so the rows show what VerifyDownload writes back.
        // measured stays -1 when the size check does not run. computed becomes empty text when
        // there is no checksum or no file.
        int64_t measured = -1;
        std::string computed = "left over";

        // In the missing-file row, measured is 0 against an expected 10, so both the size and the
        // checksum errors are logged.
        EXPECT_EQ(VerifyDownload(request, c.expectedTotal, path, measured, computed), c.state);
        EXPECT_EQ(measured, c.measured);
        EXPECT_EQ(computed, c.computed);
        // The total pins the number of Error lines, and the loop below checks each expected text
        // once.
        EXPECT_EQ(capture.Count("download", "error", ""), c.errors.size()) << capture.Text();
        for (const std::string& text : c.errors)
            EXPECT_EQ(capture.Count("download", "error", text), 1u) << text;
    }
}

TEST(VerifyDownloadTest, LogTextsNameFileAndValues)
{
    TempDir dir;
    LogCapture capture;
    const std::string path = dir.Write("a.bin", "abc");
    DownloadRequest request;
    request.targetPath = path;
    request.checksum = "900150983cd24fb0d6963f7d28e17f72";
    int64_t measured = 0;
    std::string computed;
    // The file holds 3 bytes against 5 expected, so the size line is logged. Because the MD5 is
    // right, a debug line shows both digests.
    VerifyDownload(request, 5, path, measured, computed);
    EXPECT_EQ(capture.Count("The size of " + path + " is 3 while 5 is expected"), 1u);
    EXPECT_EQ(capture.Count("download", "debug",
                            "Checksum : '900150983cd24fb0d6963f7d28e17f72'. Expected: "
                            "'900150983cd24fb0d6963f7d28e17f72'"),
              1u);

    // A negative expected total is reported with its value in parentheses.
    VerifyDownload(request, -1, path, measured, computed);
    EXPECT_EQ(capture.Count("Invalid expected size for " + path + " (-1)"), 1u);
    // With the checksum cleared, the error names the path and says the download can't be verified.
    request.checksum.clear();
    VerifyDownload(request, 3, path, measured, computed);
    EXPECT_EQ(
        capture.Count("download", "error", "No expected checksum for " + path + ". Can't verify download."),
        1u);
}
