/*
 * Checks the confirm files written next to a downloaded file. Each is a JSON record of the file's
 * size, checksum and extension. VerifyConfirm compares the stored size against the file, and
 * ConfirmedExtension reads the stored extension to decide the file's type. Each test gets a fresh
 * temporary folder and a LogCapture, so error paths can be counted by logger, level and message
 * text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <fstream>

#include "InstallTestFixture.h"
#include "install/ConfirmFile.h"
#include "install/Installer.h"

namespace fs = boost::filesystem;
using namespace installtest;
using namespace Veltrix::UpdateManager;

namespace
{
class ConfirmFileTest : public ::testing::Test
{
protected:
    LogCapture log;
    TempDir temp;
};
}  // namespace

TEST_F(ConfirmFileTest, WrittenConfirmFileHoldsStringsInOrderAndConfirmsTheFile)
{
    Installer installer;
    installer.installerPath = temp.Write("setup.exe", "abc");
    // Empty checksum and extension ask WriteConfirm to compute both from installerPath.
    installer.WriteConfirm("", "");

    // The confirm file sits beside the file, with ".confirm" appended to its full name.
    EXPECT_EQ(installer.ConfirmPath(), temp.File("setup.exe.confirm"));
    const std::string text = ReadFile(installer.ConfirmPath());
    // Every value, the size included, is written as a JSON string.
    const auto size = text.find("\"size\": \"3\"");
    // This is the 32-hex-digit digest WriteConfirm computes for the three bytes "abc".
    const auto checksum = text.find("\"checksum\": \"900150983cd24fb0d6963f7d28e17f72\"");
    const auto extension = text.find("\"extension\": \".exe\"");
    ASSERT_NE(size, std::string::npos) << text;
    ASSERT_NE(checksum, std::string::npos) << text;
    ASSERT_NE(extension, std::string::npos) << text;
    // The keys must appear in the order size, checksum, extension.
    EXPECT_LT(size, checksum);
    EXPECT_LT(checksum, extension);
    EXPECT_TRUE(VerifyConfirm(installer.installerPath.string(), installer.ConfirmPath().string()));

    // Given values win over computed ones; a component file gets its own confirm file.
    const fs::path component = temp.Write("part", "12345");
    // The third argument moves the confirm file next to another file. The given "given" and ".zip"
    // are stored as passed, even though "part" has no extension.
    installer.WriteConfirm("given", ".zip", component);
    const std::string componentText = ReadFile(temp.File("part.confirm"));
    EXPECT_NE(componentText.find("\"checksum\": \"given\""), std::string::npos);
    EXPECT_EQ(ConfirmedExtension(component), ".zip");
}

TEST_F(ConfirmFileTest, ConfirmForAMissingFileNeverConfirms)
{
    Installer installer;
    installer.installerPath = temp.File("gone.exe");
    // A confirm file is still written for a missing file, holding size 0 and an empty checksum.
    installer.WriteConfirm("", "");
    const std::string text = ReadFile(installer.ConfirmPath());
    EXPECT_NE(text.find("\"size\": \"0\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"checksum\": \"\""), std::string::npos) << text;
    // Size 0 never confirms; see the "empty file" case below.
    EXPECT_FALSE(VerifyConfirm(installer.installerPath.string(), installer.ConfirmPath().string()));
}

TEST_F(ConfirmFileTest, UnwritableConfirmFileRaises)
{
    Installer installer;
    installer.installerPath = temp.File("no-such-folder/setup.exe");
    // A confirm file that cannot be written throws rather than failing silently.
    EXPECT_ANY_THROW(installer.WriteConfirm("", ""));
}

TEST_F(ConfirmFileTest, VerifyComparesTheStoredSizeAndRemovesAMismatch)
{
    struct Case
    {
        const char* name;
        std::string fileContent;
        std::string confirm;
        bool confirmed;
        const char* logged;
    };
    // Size may be a string or a number, with any key order or spacing. A size with trailing text,
    // a missing size, or a size of 0 fails even when it matches the file.
    const Case cases[] = {
        {"size as a string", "12345", R"({"size": "5", "checksum": "", "extension": ".exe"})", true, nullptr},
        {"size as a number", "12345", R"({ "extension": ".exe", "size" : 5 })", true, nullptr},
        {"other size", "12345", R"({"size": "6"})", false, nullptr},
        {"no size", "12345", R"({"checksum": "x"})", false, nullptr},
        {"size not a number", "12345", R"({"size": "5 bytes"})", false, nullptr},
        {"empty file", "", R"({"size": "0"})", false, nullptr},
        {"not JSON", "12345", "size=5", false, "Error reading confirm file "},
        {"nested too deep to parse", "12345", std::string(100000, '['), false, "Error reading confirm file "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const fs::path file = temp.Write("file.exe", c.fileContent);
        const fs::path confirm = temp.Write("file.exe.confirm", c.confirm);
        // The expected message is the prefix, the confirm path and "(", where the reason in
        // parentheses begins. For cases without a log entry the count is not checked.
        const std::string text = std::string(c.logged ? c.logged : "") + confirm.string() + "(";
        // The log builds up across iterations that all reuse the same path, so only the increase
        // made by this case is compared.
        const std::size_t loggedBefore = log.Count("update_manager", "error", text);
        EXPECT_EQ(VerifyConfirm(file.string(), confirm.string()), c.confirmed);
        // A confirm file that fails verification is deleted. One that passes stays.
        EXPECT_EQ(fs::exists(confirm), c.confirmed);
        if (c.logged != nullptr)
        {
            EXPECT_EQ(log.Count("update_manager", "error", text), loggedBefore + 1) << log.Text();
        }
    }
    // An unreadable confirm file is logged without a reason and is not confirmed.
    const fs::path file = temp.Write("other.exe", "12345");
    EXPECT_FALSE(VerifyConfirm(file.string(), temp.File("missing.confirm")));
    // The whole message matches with no "(" after the path, so no reason follows it.
    EXPECT_EQ(log.Count("Error reading confirm file " + temp.File("missing.confirm")), 1u);
    // A FIFO would block the open, /dev/zero would never end: neither is read.
    const fs::path fifo = temp.File("fifo.confirm");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zero = temp.File("zero.confirm");
    // A link to /dev/zero tests the type of the file it points to, not the link itself.
    fs::create_symlink("/dev/zero", zero);
    for (const fs::path& confirm : {fifo, zero})
    {
        EXPECT_FALSE(VerifyConfirm(file.string(), confirm.string()));
        // The path appears twice: once as the file being read, once inside the reason.
        EXPECT_EQ(log.Count("Error reading confirm file " + confirm.string() + "(" + confirm.string() +
                            " is not a regular file)"),
                  1u);
    }
}

TEST_F(ConfirmFileTest, SizesAboveFourGigabytesCompareAsSixtyFourBitValues)
{
    const fs::path file = temp.File("big.exe");
    // 3 GiB is 3221225472 bytes, beyond the range of a signed 32-bit value.
    const std::uint64_t size = 3ull << 30;
    {
        std::ofstream out(file.string(), std::ios::binary);
    }
    fs::resize_file(file, size);  // sparse: no disk space used
    Installer installer;
    installer.installerPath = file;
    // Passing a checksum spares computing one over 3 GiB. Verification looks only at the size.
    installer.WriteConfirm("0123456789abcdef0123456789abcdef", "");
    EXPECT_NE(ReadFile(installer.ConfirmPath()).find("\"size\": \"3221225472\""), std::string::npos);
    EXPECT_TRUE(VerifyConfirm(file.string(), installer.ConfirmPath().string()));

    // The same value cut to 32 bits must not pass.
    temp.Write("big.exe.confirm", R"({"size": "3221225472"})");
    // The file grows to 3221225472 + 4294967296 = 7516192768 bytes, whose low 32 bits are again
    // 3221225472, so only a 64-bit comparison tells the two sizes apart.
    fs::resize_file(file, size + (1ull << 32));
    EXPECT_FALSE(VerifyConfirm(file.string(), installer.ConfirmPath().string()));
}

TEST_F(ConfirmFileTest, ConfirmedExtensionPrefersTheConfirmFile)
{
    struct Case
    {
        const char* file;
        const char* confirm;  // nullptr: no confirm file
        const char* expected;
    };
    // A non-empty extension in the confirm file wins. An empty one, a missing key or text that is
    // not JSON falls back to the file's own extension, with its case kept. A file with no
    // extension and no confirm file gives "".
    const Case cases[] = {
        {"setup.exe", nullptr, ".exe"},
        {"setup.exe", R"({"extension": ".zip"})", ".zip"},
        {"setup.exe", R"({"extension": ""})", ".exe"},
        {"setup.exe", R"({"size": "1"})", ".exe"},
        {"setup.exe", "not json", ".exe"},
        {"download", R"({"extension": ".zip"})", ".zip"},
        {"download", nullptr, ""},
        {"ARCHIVE.ZIP", nullptr, ".ZIP"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + " / " + (c.confirm ? c.confirm : "none"));
        // Each case gets its own folder, because file names repeat between cases.
        TempDir local;
        const fs::path file = local.Write(c.file, "x");
        if (c.confirm != nullptr)
            local.Write(std::string(c.file) + ".confirm", c.confirm);
        EXPECT_EQ(ConfirmedExtension(file), c.expected);
    }
}
