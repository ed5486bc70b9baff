/*
 * Tests for the Resources singleton and the known-folder lookup: how the program-data path comes
 * from UPDATER_SYSTEM_ROOT, what is logged on success and on failure, and which HOME values
 * GetKnownFolderPath accepts. The fixture sends std::cout to a string during each test and
 * destroys the singleton before and after it, so each Instance() reads the environment the test
 * set.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "common/LogCapture.h"
#include "common/ScopedEnv.h"
#include "support/CLog.h"
#include "support/PathHelpers.h"
#include "support/Resources.h"

using platform::KnownFolder;
using Veltrix::Resources;

namespace
{
// Every log line is captured; what goes straight to standard output lands in `out`.
class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old buffer is saved here and restored only after the singleton is destroyed in
        // TearDown, so anything printed while destroying also lands in out.
        previous = std::cout.rdbuf(out.rdbuf());
        Resources::DestroyInstance();
    }
    void TearDown() override
    {
        Resources::DestroyInstance();
        std::cout.rdbuf(previous);
    }

    ScopedEnv env;
    testcommon::LogCapture capture;
    std::ostringstream out;
    std::streambuf* previous = nullptr;
};
}  // namespace

TEST_F(ResourcesTest, ResolvesProgramDataAndProductName)
{
    // The trailing slash does not double: "/srv/root/" joined with "var/lib" gives
    // "/srv/root/var/lib".
    env.Set("UPDATER_SYSTEM_ROOT", "/srv/root/");
    Resources* resources = Resources::Instance();
    EXPECT_EQ(resources->GetProgramDataPath(), "/srv/root/var/lib");
    EXPECT_EQ(resources->GetProductName(), "test_support");
    EXPECT_GE(capture.Count("description", "info", "[CONF] ProgramData Path : /srv/root/var/lib"), 1u);
    // The expected full path is the target of /proc/self/exe, resolved while the test runs.
    EXPECT_GE(capture.Count("description", "notice",
                            "[CONF] GetDyLibFullPath filename:" +
                                std::filesystem::read_symlink("/proc/self/exe").string()),
              1u);
    EXPECT_GE(capture.Count("description", "notice", "[CONF] productname:test_support"), 1u);
    // A successful lookup logs no "not found" line.
    EXPECT_EQ(capture.Count("not found - Path : "), 0u) << capture.Text();
}

TEST_F(ResourcesTest, UnrepresentableProgramDataLeavesItEmpty)
{
    // A root holding a byte that is not valid UTF-8 cannot be converted, so the path stays empty,
    // an error is logged, and a separate message goes straight to standard output rather than
    // through the log.
    env.Set("UPDATER_SYSTEM_ROOT", "/srv/\xff");
    Resources* resources = Resources::Instance();
    EXPECT_EQ(resources->GetProgramDataPath(), "");
    EXPECT_GE(capture.Count("description", "error", "[CONF] ProgramData not found - Path : "), 1u);
    EXPECT_NE(out.str().find("GetLastError after WideCharToMultiByte returned 84\n"), std::string::npos);
}

TEST_F(ResourcesTest, ResourcesFolderIsEmptyAndComplainsEveryTime)
{
    Resources* resources = Resources::Instance();
    // Drops the lines logged while Instance() was built, so only the two lookups below are
    // counted.
    capture.Clear();
    EXPECT_EQ(resources->GetResourcesFolder(), "");
    EXPECT_EQ(resources->GetResourcesFolder(), "");
    // Each call logs exactly one line; the failure is not remembered between calls.
    ASSERT_EQ(capture.Lines().size(), 2u);
    EXPECT_EQ(capture.Count("description", "error", "Resources Folder not yet defined"), 2u);
}

TEST_F(ResourcesTest, KnownFolderLookupRejectsInvalidUtf8)
{
    struct Case
    {
        std::string home;
        bool ok;
    };
    // The first two homes are well-formed UTF-8; each of the others breaks the encoding rules in a
    // different way, and an empty HOME fails too.
    const Case cases[] = {{"/home/j\xc3\xbcrgen", true},
                          {"/home/\xf0\x9f\x98\x80", true},
                          {"/home/\xfc", false},
                          {"/home/\xc3", false},
                          {"/home/\xc0\xaf", false},
                          {"/home/\xed\xa0\x80", false},
                          {"", false}};
    for (const Case& c : cases)
    {
        env.Set("HOME", c.home);
        std::string path = "unchanged";
        EXPECT_EQ(Veltrix::GetKnownFolderPath(KnownFolder::Profile, path), c.ok) << c.home;
        // On failure the output argument is left untouched.
        EXPECT_EQ(path, c.ok ? c.home : "unchanged");
    }
}
