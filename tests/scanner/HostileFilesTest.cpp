// Every file reader of the updater pointed at what a hostile or broken machine may put where a
// file is expected: a folder (opens, then every read fails; not emptied by a removal), a FIFO
// (an open would wait for a writer forever), /dev/zero (endless bytes) and JSON nested far
// deeper than the parser's stack allows. None of them depends on file modes, so they hold when
// the tests run as root. Each reader must fail at once, in its own described way ("cannot be
// opened"), with a clear message, and never let an exception out.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/RunProcess.h"
#include "common/TempDir.h"

namespace fs = std::filesystem;

namespace
{
enum class Hostile
{
    Folder,
    Fifo,
    DevZero,
    DeepJson,
};

const char* Name(Hostile kind)
{
    switch (kind)
    {
        case Hostile::Folder:
            return "folder";
        case Hostile::Fifo:
            return "FIFO";
        case Hostile::DevZero:
            return "/dev/zero";
        default:
            return "deep JSON";
    }
}

// What the log must say about the file.
std::string Complaint(Hostile kind)
{
    return kind == Hostile::DeepJson ? "nesting deeper than 64 levels" : "is not a regular file";
}

void Plant(Hostile kind, const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    fs::remove_all(path);
    switch (kind)
    {
        case Hostile::Folder:
            fs::create_directories(path + "/inside");
            break;
        case Hostile::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
            break;
        case Hostile::DevZero:
            fs::create_symlink("/dev/zero", path);
            break;
        case Hostile::DeepJson:
            std::ofstream(path) << std::string(100000, '[');
            break;
    }
}

class HostileFilesTest : public ::testing::Test
{
protected:
    testcommon::ProcessResult Cli(const std::vector<std::string>& arguments)
    {
        return testcommon::RunProcess(testcommon::CliPath(), arguments,
                                      {{"UPDATER_SYSTEM_ROOT", dir.File("root")},
                                       {"WINEPREFIX", dir.File("wine")},
                                       {"HOME", dir.Path()},
                                       {"UPDATER_LOG", logFile},
                                       {"UPDATER_LOG_LEVEL", "debug"}});
    }

    std::string Log() const { return testcommon::TempDir::Read(logFile); }

    testcommon::TempDir dir{"hostile-files"};
    std::string logFile = dir.File("log.txt");
};

const Hostile kAll[] = {Hostile::Folder, Hostile::Fifo, Hostile::DevZero, Hostile::DeepJson};

TEST_F(HostileFilesTest, ScannerDefinitionIsNotLoaded)
{
    for (Hostile kind : kAll)
    {
        SCOPED_TRACE(Name(kind));
        const std::string definition = dir.File("definition.json");
        Plant(kind, definition);
        const testcommon::ProcessResult result = Cli({"scan", definition});
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_NE(Log().find(" Caught exception while parsing json file " + definition + ": "),
                  std::string::npos)
            << Log();
        EXPECT_NE(Log().find(Complaint(kind)), std::string::npos) << Log();
    }
}

TEST_F(HostileFilesTest, VersionFilesRegistryAndExecutablesGiveNoVersion)
{
    dir.Write("definition.json", R"({"version": "1", "scanner": [
        {"sku": "BETA", "name": "Beta", "rules": [{"json": "<data>/Beta/version.json"}]},
        {"sku": "GAMMA", "name": "Gamma",
         "rules": [{"regkey": ["HKEY_LOCAL_MACHINE\\Software\\Gamma\\Dir", "gamma.exe", ""]}]},
        {"sku": "ALPHA", "name": "Alpha", "rules": [{"file": "<pf64>/Alpha/alpha.exe"}]}]})");
    const std::string versionFile = dir.File("root/var/lib/Beta/version.json");
    const std::string hive = dir.File("wine/system.reg");
    const std::string executable = dir.File("root/opt/Alpha/alpha.exe");
    for (Hostile kind : kAll)
    {
        SCOPED_TRACE(Name(kind));
        fs::remove(logFile);
        Plant(kind, versionFile);
        Plant(kind, executable);
        if (kind != Hostile::DeepJson)
            Plant(kind, hive);
        const testcommon::ProcessResult result = Cli({"scan", dir.File("definition.json")});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out.find("\"version\":\"0"), std::string::npos) << result.out;
        const std::string log = Log();
        if (kind == Hostile::DeepJson)
        {
            EXPECT_NE(log.find("Bad json syntax in file '" + versionFile + "': " + versionFile +
                               ": nesting deeper than 64 levels"),
                      std::string::npos)
                << log;
        }
        else
        {
            EXPECT_NE(log.find("Bad json syntax in file '" + versionFile + "': " + versionFile +
                               " is not a regular file"),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find("Cannot read the registry: " + hive + " is not a regular file"),
                      std::string::npos)
                << log;
        }

        const testcommon::ProcessResult version = Cli({"file-version", executable});
        EXPECT_EQ(version.exitCode, 1) << version.out;
    }
}

TEST_F(HostileFilesTest, ConfirmFileIsIgnoredAndTheInstallerRuns)
{
    const std::string installer = dir.File("setup.sh");
    const std::string marker = dir.File("ran");
    std::ofstream(installer) << "#!/bin/sh\ntouch '" << marker << "'\n";
    for (Hostile kind : kAll)
    {
        SCOPED_TRACE(Name(kind));
        fs::remove(marker);
        Plant(kind, installer + ".confirm");
        const testcommon::ProcessResult result = Cli({"install", installer});
        EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
        EXPECT_TRUE(fs::exists(marker));
    }
}
}  // namespace
