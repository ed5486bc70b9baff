/*
 * Tests platform::KnownFolderPath and SystemRoot on Linux. Downloads is read from user-dirs.dirs
 * in the XDG config folder, Profile from HOME, machine folders from UPDATER_SYSTEM_ROOT and Temp
 * from TMPDIR. ModulePath must name the running test binary. Before each test the fixture points
 * HOME at a temporary folder and XDG_CONFIG_HOME at its cfg subfolder, and Resolve requires
 * success and returns the path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "platform/KnownFolders.h"
#include "platform/ModulePath.h"

namespace fs = std::filesystem;
using platform::KnownFolder;

namespace
{
class KnownFoldersTest : public ::testing::Test
{
protected:
    // SetUp runs after the members are built, so `root` already names the TempDir's folder.
    void SetUp() override
    {
        fs::create_directories(root / "cfg");
        env.Set("HOME", root.string());
        env.Set("XDG_CONFIG_HOME", (root / "cfg").string());
    }
    void WriteUserDirs(const std::string& text) { std::ofstream(root / "cfg" / "user-dirs.dirs") << text; }

    // `out` starts as "unchanged", so a call that reports success but writes nothing shows up in
    // the comparison.
    std::string Resolve(KnownFolder folder)
    {
        std::string out = "unchanged";
        EXPECT_TRUE(platform::KnownFolderPath(folder, out));
        return out;
    }

    // `temp` is declared before `root`, whose initialiser reads temp.Path(); reordering these
    // members would read a TempDir not yet constructed.
    testcommon::TempDir temp{"knownfolders"};
    fs::path root = temp.Path();
    ScopedEnv env;
};
}  // namespace

TEST_F(KnownFoldersTest, DownloadsFollowsUserDirs)
{
    const std::string home = root.string();
    struct Case
    {
        const char* name;
        std::optional<std::string> userDirs;  // nullopt: no file at all
        std::string expected;
    };
    // Only a double-quoted value counts, and it must start with $HOME or be absolute. Backslash
    // escapes are undone, spaces around the name and the = are allowed, a trailing slash is
    // dropped, and the last assignment wins. Anything else falls back to HOME/Downloads.
    const Case cases[] = {
        {"no file", std::nullopt, home + "/Downloads"},
        {"moved below home", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n",
         home + "/Fetched"},
        {"absolute", "  XDG_DOWNLOAD_DIR = \"/srv/incoming\"\n", "/srv/incoming"},
        {"escaped characters", "XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", home + "/My \"Files\""},
        {"home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", home},
        {"last assignment wins", "XDG_DOWNLOAD_DIR=\"$HOME/a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n", home + "/b"},
        {"relative value ignored", "XDG_DOWNLOAD_DIR=\"Elsewhere\"\n", home + "/Downloads"},
        {"comment ignored", "# XDG_DOWNLOAD_DIR=\"$HOME/x\"\n", home + "/Downloads"},
        {"unquoted ignored", "XDG_DOWNLOAD_DIR=$HOME/x\n", home + "/Downloads"},
    };
    for (const Case& c : cases)
    {
        // The file is removed first so a case without userDirs sees no file left from the case
        // before.
        fs::remove(root / "cfg" / "user-dirs.dirs");
        if (c.userDirs)
            WriteUserDirs(*c.userDirs);
        EXPECT_EQ(Resolve(KnownFolder::Downloads), c.expected) << c.name;
    }
}

TEST_F(KnownFoldersTest, ConfigHomeDefaultsToDotConfig)
{
    fs::create_directories(root / ".config");
    std::ofstream(root / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/FromDotConfig\"\n";
    // Unset, empty and relative XDG_CONFIG_HOME all fall back to HOME/.config, where this
    // user-dirs.dirs was written.
    for (const std::optional<std::string>& configHome :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>("relative")})
    {
        env.Set("XDG_CONFIG_HOME", configHome);
        EXPECT_EQ(Resolve(KnownFolder::Downloads), root.string() + "/FromDotConfig");
    }
}

TEST_F(KnownFoldersTest, HomeBasedFoldersFailWithoutHome)
{
    EXPECT_EQ(Resolve(KnownFolder::Profile), root.string());
    // Trailing slashes on HOME are trimmed, so root + "//" still resolves to root.
    env.Set("HOME", root.string() + "//");
    EXPECT_EQ(Resolve(KnownFolder::Profile), root.string());

    for (const std::optional<std::string>& home :
         {std::optional<std::string>(), std::optional<std::string>("")})
    {
        env.Set("HOME", home);
        for (KnownFolder folder : {KnownFolder::Downloads, KnownFolder::Profile})
        {
            // On failure the output must keep what it held before the call.
            std::string out = "unchanged";
            EXPECT_FALSE(platform::KnownFolderPath(folder, out));
            EXPECT_EQ(out, "unchanged");
        }
    }
}

TEST_F(KnownFoldersTest, MachineFoldersLiveUnderTheSystemRoot)
{
    struct Case
    {
        std::optional<std::string> root;
        std::string prefix;
    };
    // Unset, empty and "/" roots all give plain "/var/lib" and "/opt", and a trailing slash on a
    // real root is dropped before the folder is appended. SystemRoot itself returns the variable
    // as set, or "/" when it is unset or empty.
    const Case cases[] = {{std::nullopt, ""},
                          {"", ""},
                          {"/", ""},
                          {"/srv/sysroot", "/srv/sysroot"},
                          {"/srv/sysroot/", "/srv/sysroot"}};
    for (const Case& c : cases)
    {
        env.Set("UPDATER_SYSTEM_ROOT", c.root);
        EXPECT_EQ(platform::SystemRoot(), c.root && !c.root->empty() ? *c.root : "/");
        EXPECT_EQ(Resolve(KnownFolder::ProgramData), c.prefix + "/var/lib");
        EXPECT_EQ(Resolve(KnownFolder::ProgramFilesX64), c.prefix + "/opt");
        // Both program-files folders map to the same "/opt".
        EXPECT_EQ(Resolve(KnownFolder::ProgramFilesX86), c.prefix + "/opt");
    }
}

TEST_F(KnownFoldersTest, TempFollowsTmpdir)
{
    env.Set("TMPDIR", std::nullopt);
    EXPECT_EQ(Resolve(KnownFolder::Temp), "/tmp");
    env.Set("TMPDIR", "");
    EXPECT_EQ(Resolve(KnownFolder::Temp), "/tmp");
    // A trailing slash on TMPDIR is removed, and an unset or empty TMPDIR gives "/tmp".
    env.Set("TMPDIR", "/var/tmp/own/");
    EXPECT_EQ(Resolve(KnownFolder::Temp), "/var/tmp/own");
}

TEST(ModulePathTest, NamesTheRunningExecutable)
{
    std::string path;
    int error = -1;
    // `error` is preset to -1 so the test sees that a successful call writes 0.
    ASSERT_TRUE(platform::ModulePath(path, error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(fs::path(path).filename(), "test_platform");
    // fs::equivalent compares the files themselves, not the path texts.
    EXPECT_TRUE(fs::equivalent(path, "/proc/self/exe"));
}
