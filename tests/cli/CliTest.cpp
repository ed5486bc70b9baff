/*
 * Runs updater-cli as a child process and checks its plain-text commands. help lists each command
 * on its own line. An unknown or missing command exits with code 2 and puts the help text on
 * standard error. paths prints one name=folder line per folder, derived from the environment.
 * CliPathsTest gives each case a private temporary directory with a cfg folder that serves as
 * XDG_CONFIG_HOME.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "common/RunProcess.h"
#include "common/TempDir.h"

namespace fs = std::filesystem;

TEST(CliHelpTest, ListsEveryCommandOneLineEach)
{
    const testcommon::ProcessResult help = testcommon::RunProcess(testcommon::CliPath(), {"help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.err, "");
    for (const char* command : {"help", "paths"})
        EXPECT_TRUE(std::regex_search(help.out, std::regex(std::string("\n  ") + command + " +\\S[^\n]*\n")))
            << command << "\n"
            << help.out;

    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"no-such-command"}, std::vector<std::string>{}})
    {
        const testcommon::ProcessResult result = testcommon::RunProcess(testcommon::CliPath(), wrong);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        // On a usage error, standard error must contain the full help output verbatim.
        EXPECT_NE(result.err.find(help.out), std::string::npos) << result.err;
    }
}

namespace
{
class CliPathsTest : public ::testing::Test
{
protected:
    void SetUp() override { fs::create_directories(dir / "cfg"); }

    testcommon::ProcessResult Paths(const std::map<std::string, std::optional<std::string>>& environment)
    {
        return testcommon::RunProcess(testcommon::CliPath(), {"paths"}, environment);
    }

    testcommon::TempDir temp{"cli-paths"};
    fs::path dir = temp.Path();
};
}  // namespace

TEST_F(CliPathsTest, PrintsEveryFolder)
{
    const std::string d = dir.string();
    // Every folder that comes from the environment points into the temporary directory, so the
    // whole output can be compared exactly. Both programfiles entries map to root/opt, and
    // resources stays empty.
    const testcommon::ProcessResult result = Paths({{"HOME", d},
                                                    {"XDG_CONFIG_HOME", d + "/cfg"},
                                                    {"UPDATER_SYSTEM_ROOT", d + "/root"},
                                                    {"TMPDIR", d + "/tmp"},
                                                    {"UPDATER_LOG", std::nullopt}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "downloads=" + d + "/Downloads\nprofile=" + d + "\nprogramdata=" + d +
                              "/root/var/lib\nprogramfiles=" + d + "/root/opt\nprogramfilesx86=" + d +
                              "/root/opt\ntemp=" + d + "/tmp\nmodule=" +
                              fs::canonical(testcommon::CliPath()).string() + "\nresources=\n");
}

TEST_F(CliPathsTest, DownloadsFollowUserDirsAndFailWithoutHome)
{
    // A user-dirs.dirs under XDG_CONFIG_HOME overrides the Downloads default. $HOME inside it is
    // expanded, so downloads becomes d/Incoming.
    std::ofstream(dir / "cfg" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n";
    const std::string d = dir.string();
    testcommon::ProcessResult result = Paths({{"HOME", d}, {"XDG_CONFIG_HOME", d + "/cfg"}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("downloads=" + d + "/Incoming\n"), std::string::npos) << result.out;

    // Without HOME the command still succeeds, but the downloads and profile lines are left empty.
    result = Paths({{"HOME", std::nullopt}, {"XDG_CONFIG_HOME", d + "/cfg"}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.rfind("downloads=\nprofile=\n", 0), 0u) << result.out;
}

TEST_F(CliPathsTest, RefusesArguments)
{
    // paths takes no arguments, so an extra one is a usage error: exit code 2 with nothing on
    // standard output.
    const testcommon::ProcessResult result =
        testcommon::RunProcess(testcommon::CliPath(), {"paths", "extra"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
}
