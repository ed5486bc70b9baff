#include <gtest/gtest.h>
#include <sys/wait.h>

#include <boost/filesystem.hpp>
#include <cstdio>
#include <cstdlib>

#include "InstallTestFixture.h"
#include "ZipBuilder.h"

namespace fs = boost::filesystem;
using namespace installtest;

namespace
{
struct CliResult
{
    int exitCode = -1;
    std::string out;
};

// Runs updater-cli with arguments already quoted for the shell.
CliResult RunCli(const std::string& arguments)
{
    const char* cli = std::getenv("UPDATER_CLI");
    EXPECT_NE(cli, nullptr) << "UPDATER_CLI is not set";
    CliResult result;
    if (cli == nullptr)
        return result;
    FILE* pipe = ::popen((std::string("'") + cli + "' install " + arguments + " 2>/dev/null").c_str(), "r");
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Quote(const fs::path& path)
{
    return "'" + path.string() + "'";
}
}  // namespace

TEST(CmdInstallTest, RunsTheInstallerSilentlyWithExactlyTheGivenArguments)
{
    TempDir temp;
    const fs::path record = temp.Path() / "args";
    const fs::path stub = WriteStub(temp.Path() / "setup.exe", record, 0);
    CliResult result =
        RunCli(Quote(stub) + " --silent --arguments '/DIR=\"C:\\x y\" ; $(touch pwned) `touch pwned`'");
    EXPECT_EQ(result.out, "install complete\n");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_EQ(ReadLines(record),
              (std::vector<std::string>{"/VERYSILENT", "/NORESTART",
                                        "/DIR=\"C:\\x y\" ; $(touch pwned) `touch pwned`"}));

    result = RunCli(Quote(stub));
    EXPECT_EQ(result.out, "install complete\n");
    EXPECT_TRUE(ReadLines(record).empty());

    const fs::path failing = WriteStub(temp.Path() / "failing.exe", record, 3);
    result = RunCli(Quote(failing) + " --silent");
    EXPECT_EQ(result.out, "error\n");
    EXPECT_EQ(result.exitCode, 1);

    result = RunCli(Quote(temp.Path() / "missing.exe"));
    EXPECT_EQ(result.out, "update needed\n");
    EXPECT_EQ(result.exitCode, 1);
}

TEST(CmdInstallTest, ExtractsArchivesAndRefusesHostileOnes)
{
    TempDir temp;
    const fs::path good = temp.Write("good.zip", BuildZip({File("bin/tool", "#!/bin/sh\n", 0755)}));
    CliResult result = RunCli(Quote(good) + " --target " + Quote(temp.Path() / "out"));
    EXPECT_EQ(result.out, "install complete\n");
    EXPECT_TRUE((fs::status(temp.Path() / "out/bin/tool").permissions() & fs::owner_exe) != 0);

    const fs::path hostile =
        temp.Write("hostile.zip", BuildZip({File("fine.txt", "x"), File("../../escaped.txt", "x")}));
    result = RunCli(Quote(hostile) + " --target " + Quote(temp.Path() / "dest/inner"));
    EXPECT_EQ(result.out, "error\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(temp.Path() / "escaped.txt"));
    EXPECT_FALSE(fs::exists(temp.Path() / "dest/escaped.txt"));
    EXPECT_EQ(ListTree(temp.Path()),
              (std::vector<std::string>{"good.zip", "hostile.zip", "out", "out/bin", "out/bin/tool"}));
}

TEST(CmdInstallTest, UsageErrorsExitWithTwo)
{
    for (const char* arguments : {"", "--silent", "a b", "a --target", "a --arguments", "a --bogus"})
    {
        SCOPED_TRACE(arguments);
        CliResult result = RunCli(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_TRUE(result.out.empty());
    }
}
