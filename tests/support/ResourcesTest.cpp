#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "common/ScopedEnv.h"
#include "support/CLog.h"
#include "support/PathHelpers.h"
#include "support/Resources.h"

using platform::KnownFolder;
using Veltrix::Resources;

namespace
{
struct Capture : ILogListener
{
    std::vector<std::string> lines;
    void OnLogLine(const std::string& line) override { lines.push_back(line); }
    bool Has(const std::string& tail) const
    {
        for (const std::string& line : lines)
            if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
                return true;
        return false;
    }
};

// Every line of channel "description" is captured; console output goes to `out`.
class ResourcesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous = std::cout.rdbuf(out.rdbuf());
        CLog::DestroyInstance();
        Resources::DestroyInstance();
        CLog* log = CLog::Instance();
        log->SetDefaultThreshold(Debug);
        log->SetConsoleOutput(true);
        log->SetListener(&capture);
    }
    void TearDown() override
    {
        Resources::DestroyInstance();
        CLog::DestroyInstance();
        std::cout.rdbuf(previous);
    }

    ScopedEnv env;
    Capture capture;
    std::ostringstream out;
    std::streambuf* previous = nullptr;
};
}  // namespace

TEST_F(ResourcesTest, ResolvesProgramDataAndProductName)
{
    env.Set("UPDATER_SYSTEM_ROOT", "/srv/root/");
    Resources* resources = Resources::Instance();
    EXPECT_EQ(resources->GetProgramDataPath(), "/srv/root/var/lib");
    EXPECT_EQ(resources->GetProductName(), "test_support");
    EXPECT_TRUE(capture.Has("| info   | [CONF] ProgramData Path : /srv/root/var/lib\n"));
    EXPECT_TRUE(capture.Has("| notice | [CONF] GetDyLibFullPath filename:" +
                            std::filesystem::read_symlink("/proc/self/exe").string() + "\n"));
    EXPECT_TRUE(capture.Has("| notice | [CONF] productname:test_support\n"));
    EXPECT_FALSE(capture.Has("not found - Path : \n"));
}

TEST_F(ResourcesTest, UnrepresentableProgramDataLeavesItEmpty)
{
    env.Set("UPDATER_SYSTEM_ROOT", "/srv/\xff");
    Resources* resources = Resources::Instance();
    EXPECT_EQ(resources->GetProgramDataPath(), "");
    EXPECT_TRUE(capture.Has("| error  | [CONF] ProgramData not found - Path : \n"));
    EXPECT_NE(out.str().find("GetLastError after WideCharToMultiByte returned 84\n"), std::string::npos);
}

TEST_F(ResourcesTest, ResourcesFolderIsEmptyAndComplainsEveryTime)
{
    Resources* resources = Resources::Instance();
    capture.lines.clear();
    EXPECT_EQ(resources->GetResourcesFolder(), "");
    EXPECT_EQ(resources->GetResourcesFolder(), "");
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_TRUE(capture.Has("| description     | error  | Resources Folder not yet defined\n"));
}

TEST_F(ResourcesTest, KnownFolderLookupRejectsInvalidUtf8)
{
    struct Case
    {
        std::string home;
        bool ok;
    };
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
        EXPECT_EQ(path, c.ok ? c.home : "unchanged");
    }
}
