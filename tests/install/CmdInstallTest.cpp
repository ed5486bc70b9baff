/*
 * Runs the command-line tool's install command as a separate process and checks its standard
 * output and exit code. Success prints "install complete" and exits 0. Failures print "error" or
 * "update needed" and exit 1. Bad usage prints nothing and exits 2. Installer runs go through a
 * stub that records each argument it receives as a line of a record file and exits with a chosen
 * code. Archive runs use zip files built in memory.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "InstallTestFixture.h"
#include "ZipBuilder.h"
#include "common/RunProcess.h"

namespace fs = boost::filesystem;
using namespace installtest;

namespace
{
// The vector is taken by value, so "install" can be put in front without changing the caller's
// copy.
testcommon::ProcessResult RunCli(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "install");
    return testcommon::RunProcess(testcommon::CliPath(), arguments);
}
}  // namespace

TEST(CmdInstallTest, RunsTheInstallerSilentlyWithExactlyTheGivenArguments)
{
    TempDir temp;
    const fs::path record = temp.File("args");
    const fs::path stub = WriteStub(temp.File("setup.exe"), record, 0);
    testcommon::ProcessResult result =
        RunCli({stub.string(), "--silent", "--arguments", "/DIR=\"C:\\x y\" ; $(touch pwned) `touch pwned`"});
    EXPECT_EQ(result.out, "install complete\n");
    EXPECT_EQ(result.exitCode, 0);
    // "pwned" is looked for in the current directory, where a shell running either substitution
    // would have created it.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(ReadLines(record),
              (std::vector<std::string>{"/VERYSILENT", "/NORESTART",
                                        "/DIR=\"C:\\x y\" ; $(touch pwned) `touch pwned`"}));

    // Without --silent or --arguments the stub gets no arguments at all, and the record from the
    // previous run is replaced.
    result = RunCli({stub.string()});
    EXPECT_EQ(result.out, "install complete\n");
    EXPECT_TRUE(ReadLines(record).empty());

    // The installer's exit code 3 comes back as "error" and exit 1, not passed through as 3.
    const fs::path failing = WriteStub(temp.File("failing.exe"), record, 3);
    result = RunCli({failing.string(), "--silent"});
    EXPECT_EQ(result.out, "error\n");
    EXPECT_EQ(result.exitCode, 1);

    // An installer that does not exist is reported as "update needed", not "error", but with the
    // same exit code 1.
    result = RunCli({temp.File("missing.exe")});
    EXPECT_EQ(result.out, "update needed\n");
    EXPECT_EQ(result.exitCode, 1);
}

TEST(CmdInstallTest, ExtractsArchivesAndRefusesHostileOnes)
{
    TempDir temp;
    const fs::path good = temp.Write("good.zip", BuildZip({File("bin/tool", "#!/bin/sh\n", 0755)}));
    testcommon::ProcessResult result = RunCli({good.string(), "--target", temp.File("out")});
    EXPECT_EQ(result.out, "install complete\n");
    // The 0755 mode stored in the archive leaves the extracted tool executable by its owner.
    EXPECT_TRUE((fs::status(temp.File("out/bin/tool")).permissions() & fs::owner_exe) != 0);

    const fs::path hostile =
        temp.Write("hostile.zip", BuildZip({File("fine.txt", "x"), File("../../escaped.txt", "x")}));
    // The target sits two levels down, so "../../escaped.txt" would land in the temporary folder
    // itself. Both levels are checked below.
    result = RunCli({hostile.string(), "--target", temp.File("dest/inner")});
    EXPECT_EQ(result.out, "error\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(temp.File("escaped.txt")));
    EXPECT_FALSE(fs::exists(temp.File("dest/escaped.txt")));
    // The full tree shows the refused archive left nothing: no dest folder and no fine.txt.
    EXPECT_EQ(ListTree(temp.Path()),
              (std::vector<std::string>{"good.zip", "hostile.zip", "out", "out/bin", "out/bin/tool"}));
}

TEST(CmdInstallTest, UsageErrorsExitWithTwo)
{
    // No arguments, a flag without a path, two paths, --target or --arguments without a value, and
    // an unknown flag.
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--silent"}, {"a", "b"}, {"a", "--target"}, {"a", "--arguments"}, {"a", "--bogus"}};
    for (const std::vector<std::string>& arguments : cases)
    {
        SCOPED_TRACE(::testing::PrintToString(arguments));
        testcommon::ProcessResult result = RunCli(arguments);
        EXPECT_EQ(result.exitCode, 2);
        // Usage errors write nothing to standard output.
        EXPECT_TRUE(result.out.empty());
    }
}

// An entry that inflates past the size it declares is cut off at that size, not written whole
// and refused afterwards: under a file-size limit far below what it inflates to, the extraction
// ends with an error instead of the limit's signal (SIGXFSZ).
TEST(CmdInstallTest, EntryThatLiesAboutItsSizeIsNotWrittenPastIt)
{
    TempDir temp;
    // 8 MiB of zeros, far more than the 10 bytes the entry declares.
    ZipEntry lying = File("big.bin", std::string(8 << 20, '\0'));
    lying.declaredSize = 10;
    const fs::path archive = temp.Write("lying.zip", BuildZip({File("a.txt", "a"), lying}));
    // 256 blocks: 128 KiB with dash's 512-byte blocks, 256 KiB with bash's.
    const testcommon::ProcessResult result =
        testcommon::RunProcess("/bin/sh", {"-c", "ulimit -f 256 && exec \"$@\"", "sh", testcommon::CliPath(),
                                           "install", archive.string(), "--target", temp.File("out")});
    // The tool's standard error is printed when the exit code is wrong, to show what stopped it.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.out, "error\n");
    EXPECT_FALSE(fs::exists(temp.File("out/big.bin")));
    // Even a.txt, which fits, is absent: a failed extraction leaves nothing in out.
    EXPECT_FALSE(fs::exists(temp.File("out/a.txt")));
}
