#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "InstallTestFixture.h"
#include "ZipBuilder.h"
#include "install/ExtractZip.h"

namespace fs = boost::filesystem;
using namespace installtest;
using Veltrix::UpdateManager::ExtractZip;

namespace
{
class ExtractZipTest : public ::testing::Test
{
protected:
    // The archive lies outside the destination, which sits one level below the test folder, so a
    // climbing entry would land in the test folder where the checks can see it.
    fs::path Archive(const std::string& bytes) const { return temp.Write("archive.zip", bytes); }
    fs::path Destination() const { return temp.File("dest"); }

    TempDir temp;
};

fs::perms Permissions(const fs::path& path)
{
    return fs::status(path).permissions() & fs::all_all;
}
}  // namespace

TEST_F(ExtractZipTest, ExtractsFoldersAndKeepsPermissionBits)
{
    const std::string big(200000, 'x');
    fs::path archive = Archive(BuildZip({Folder("app/", 0750), File("app/bin/run", "#!/bin/sh\n", 0755),
                                         File("app/readme.txt", big, 0644), File("top.txt", "top", 0600)}));
    std::string error;
    ASSERT_TRUE(ExtractZip(archive, Destination(), error)) << error;

    EXPECT_EQ(ListTree(Destination()),
              (std::vector<std::string>{"app", "app/bin", "app/bin/run", "app/readme.txt", "top.txt"}));
    EXPECT_EQ(ReadFile(Destination() / "app/readme.txt"), big);
    EXPECT_EQ(Permissions(Destination() / "app/bin/run"), static_cast<fs::perms>(0755));
    EXPECT_EQ(Permissions(Destination() / "app/readme.txt"), static_cast<fs::perms>(0644));
    EXPECT_EQ(Permissions(Destination() / "top.txt"), static_cast<fs::perms>(0600));
    EXPECT_EQ(Permissions(Destination() / "app"), static_cast<fs::perms>(0750));
}

TEST_F(ExtractZipTest, MergesIntoExistingDestination)
{
    temp.Write("dest/keep.txt", "untouched");
    temp.Write("dest/app/old.txt", "old");
    temp.Write("dest/app/same.txt", "before");
    fs::path archive = Archive(BuildZip({File("app/same.txt", "after"), File("app/new.txt", "new")}));
    std::string error;
    ASSERT_TRUE(ExtractZip(archive, Destination(), error)) << error;

    EXPECT_EQ(ListTree(Destination()),
              (std::vector<std::string>{"app", "app/new.txt", "app/old.txt", "app/same.txt", "keep.txt"}));
    EXPECT_EQ(ReadFile(Destination() / "app/same.txt"), "after");
    EXPECT_EQ(ReadFile(Destination() / "keep.txt"), "untouched");
}

TEST_F(ExtractZipTest, ArchiveWithoutUnixModesGetsDefaults)
{
    ZipEntry entry = File("plain.txt", "text");
    entry.unixMode = 0;
    std::string error;
    ASSERT_TRUE(ExtractZip(Archive(BuildZip({entry})), Destination(), error)) << error;
    EXPECT_EQ(ReadFile(Destination() / "plain.txt"), "text");
}

// Every refused archive leaves the destination exactly as it was (here: holding one file) and
// writes nothing beside it.
TEST_F(ExtractZipTest, RefusesHostileAndDamagedArchivesWithoutWritingAnything)
{
    const std::string good = BuildZip({File("a.txt", std::string(5000, 'a')), File("b.txt", "b")});
    ZipEntry badCrc = File("b.txt", "b");
    badCrc.wrongCrc = true;
    ZipEntry unknownMethod = File("b.txt", "b");
    unknownMethod.method = 99;
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"parent folder", BuildZip({File("a.txt", "a"), File("../escaped.txt", "x")})},
        {"parent inside a path", BuildZip({File("sub/../../escaped.txt", "x")})},
        {"backslash climb", BuildZip({File("..\\escaped.txt", "x")})},
        {"absolute path", BuildZip({File((fs::temp_directory_path() / "escaped.txt").string(), "x")})},
        {"symbolic link", BuildZip({File("a.txt", "a"), Symlink("link", "/etc/passwd")})},
        {"wrong CRC in the second entry", BuildZip({File("a.txt", "a"), badCrc})},
        {"unknown compression method", BuildZip({File("a.txt", "a"), unknownMethod})},
        {"duplicate names", BuildZip({File("a.txt", "first"), File("a.txt", "second")})},
        {"truncated", good.substr(0, good.size() / 2)},
        {"truncated inside the directory", good.substr(0, good.size() - 30)},
        {"end record cut short", good.substr(0, good.size() - 10)},
        {"end record plus stray bytes", good + "xx"},
        {"not an archive", "this is not a zip file at all"},
        {"empty file", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir local;
        const fs::path dest = local.File("dest");
        local.Write("dest/existing.txt", "keep");
        const fs::path archive = local.Write("archive.zip", c.bytes);
        boost::system::error_code ignored;
        fs::remove(fs::temp_directory_path() / "escaped.txt", ignored);

        std::string error;
        EXPECT_FALSE(ExtractZip(archive, dest, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ListTree(local.Path()),
                  (std::vector<std::string>{"archive.zip", "dest", "dest/existing.txt"}));
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped.txt"));
    }
}

TEST_F(ExtractZipTest, RefusesToReplaceAFolderAndMovesNothing)
{
    temp.Write("dest/sub/inside.txt", "keep");
    fs::path archive = Archive(BuildZip({File("first.txt", "1"), File("sub", "a file where a folder is")}));
    std::string error;
    EXPECT_FALSE(ExtractZip(archive, Destination(), error));
    EXPECT_EQ(ListTree(Destination()), (std::vector<std::string>{"sub", "sub/inside.txt"}));
}

TEST_F(ExtractZipTest, NeverFollowsASymbolicLinkInTheDestination)
{
    fs::create_directories(temp.File("outside"));
    fs::create_directories(Destination());
    fs::create_symlink(temp.File("outside"), Destination() / "link");
    fs::path archive = Archive(BuildZip({File("link/planted.txt", "x")}));
    std::string error;
    EXPECT_FALSE(ExtractZip(archive, Destination(), error));
    EXPECT_TRUE(fs::is_empty(temp.File("outside")));
}

TEST_F(ExtractZipTest, MissingArchiveFails)
{
    std::string error;
    EXPECT_FALSE(ExtractZip(temp.File("missing.zip"), Destination(), error));
    EXPECT_FALSE(fs::exists(Destination()));
}
