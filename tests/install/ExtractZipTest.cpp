/*
 * Checks ExtractZip, which unpacks a zip archive into a destination folder and reports failure
 * through its return value and an error string. Archives are built in memory from File, Folder and
 * Symlink entries and written into a temporary folder, then the resulting tree, file contents and
 * permission bits are compared. The tests cover merging into an existing folder and refusing
 * archives that climb out, hold links, repeat a path, misstate sizes, are damaged or would not
 * fit, each without touching the destination. They also cover umask handling, undoing a move that
 * fails part-way, and removing staging folders left behind by an earlier run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // The destination does not exist until an extraction creates it.
    fs::path Destination() const { return temp.File("dest"); }

    TempDir temp;
};

// Keeps only the nine read, write and execute bits, dropping the file type and special bits, so
// results compare directly with values such as 0755.
fs::perms Permissions(const fs::path& path)
{
    return fs::status(path).permissions() & fs::all_all;
}
}  // namespace

TEST_F(ExtractZipTest, ExtractsFoldersAndKeepsPermissionBits)
{
    // A large body, compared byte for byte after extraction.
    const std::string big(200000, 'x');
    fs::path archive = Archive(BuildZip({Folder("app/", 0750), File("app/bin/run", "#!/bin/sh\n", 0755),
                                         File("app/readme.txt", big, 0644), File("top.txt", "top", 0600)}));
    std::string error;
    // ASSERT stops the test and prints the error, because nothing below means anything if
    // extraction failed.
    ASSERT_TRUE(ExtractZip(archive, Destination(), error)) << error;

    // app/bin appears although no folder entry names it: a file's parent folders are created as
    // needed.
    EXPECT_EQ(ListTree(Destination()),
              (std::vector<std::string>{"app", "app/bin", "app/bin/run", "app/readme.txt", "top.txt"}));
    EXPECT_EQ(ReadFile(Destination() / "app/readme.txt"), big);
    EXPECT_EQ(Permissions(Destination() / "app/bin/run"), static_cast<fs::perms>(0755));
    EXPECT_EQ(Permissions(Destination() / "app/readme.txt"), static_cast<fs::perms>(0644));
    EXPECT_EQ(Permissions(Destination() / "top.txt"), static_cast<fs::perms>(0600));
    // The explicit folder entry's 0750 is applied to the folder the archive created.
    EXPECT_EQ(Permissions(Destination() / "app"), static_cast<fs::perms>(0750));
}

TEST_F(ExtractZipTest, MergesIntoExistingDestination)
{
    // These three files exist before extraction. Only same.txt is also in the archive.
    temp.Write("dest/keep.txt", "untouched");
    temp.Write("dest/app/old.txt", "old");
    temp.Write("dest/app/same.txt", "before");
    fs::path archive = Archive(BuildZip({File("app/same.txt", "after"), File("app/new.txt", "new")}));
    std::string error;
    ASSERT_TRUE(ExtractZip(archive, Destination(), error)) << error;

    // Files the archive does not name, old.txt and keep.txt, are kept beside the new ones.
    EXPECT_EQ(ListTree(Destination()),
              (std::vector<std::string>{"app", "app/new.txt", "app/old.txt", "app/same.txt", "keep.txt"}));
    EXPECT_EQ(ReadFile(Destination() / "app/same.txt"), "after");
    EXPECT_EQ(ReadFile(Destination() / "keep.txt"), "untouched");
}

TEST_F(ExtractZipTest, ArchiveWithoutUnixModesGetsDefaults)
{
    ZipEntry entry = File("plain.txt", "text");
    // Mode 0 stands for no stored Unix mode. Extraction must still succeed and write the contents.
    entry.unixMode = 0;
    std::string error;
    ASSERT_TRUE(ExtractZip(Archive(BuildZip({entry})), Destination(), error)) << error;
    EXPECT_EQ(ReadFile(Destination() / "plain.txt"), "text");
}

// Every refused archive leaves the destination exactly as it was (here: holding one file) and
// writes nothing beside it.
TEST_F(ExtractZipTest, RefusesHostileAndDamagedArchivesWithoutWritingAnything)
{
    // The 5000-byte a.txt makes the cut at half the size fall inside file data. The end record is
    // at least 22 bytes, so cutting 10 bytes leaves it incomplete, and cutting 30 reaches into the
    // central directory.
    const std::string good = BuildZip({File("a.txt", std::string(5000, 'a')), File("b.txt", "b")});
    ZipEntry badCrc = File("b.txt", "b");
    badCrc.wrongCrc = true;
    ZipEntry unknownMethod = File("b.txt", "b");
    // A method number ExtractZip does not handle.
    unknownMethod.method = 99;
    // Declares 10 bytes and inflates to 1 MiB: writing stops at the declared size.
    ZipEntry lying = File("b.txt", std::string(1 << 20, 'x'));
    lying.declaredSize = 10;
    // A bomb: a few hundred bytes that declare more than the disk holds.
    std::vector<ZipEntry> bomb{File("a.txt", "a")};
    const std::uint64_t available = fs::space(fs::temp_directory_path()).available;
    // Entries are added until the declared total passes the free space. With 10737418240 bytes
    // free, the loop runs for 0, 4294967280 and 8589934560, adds three huge entries declaring
    // 12884901840 in all, then stops.
    for (std::uint64_t declared = 0; declared <= available; declared += 0xFFFFFFF0u)
    {
        // Each name takes the current vector size, giving huge1.bin, huge2.bin and so on. Distinct
        // names keep the duplicate-name check from refusing the archive before the space check
        // can.
        ZipEntry huge = File("huge" + std::to_string(bomb.size()) + ".bin", std::string(100, '\0'));
        huge.declaredSize = 0xFFFFFFF0u;
        bomb.push_back(huge);
    }
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason = "";  // a text the error must hold, where it tells the cases apart
    };
    // Only the two size cases name a reason. The rest only need some non-empty error and an
    // untouched tree.
    const Case cases[] = {
        {"parent folder", BuildZip({File("a.txt", "a"), File("../escaped.txt", "x")})},
        {"parent inside a path", BuildZip({File("sub/../../escaped.txt", "x")})},
        {"backslash climb", BuildZip({File("..\\escaped.txt", "x")})},
        {"absolute path", BuildZip({File((fs::temp_directory_path() / "escaped.txt").string(), "x")})},
        {"symbolic link", BuildZip({File("a.txt", "a"), Symlink("link", "/etc/passwd")})},
        {"wrong CRC in the second entry", BuildZip({File("a.txt", "a"), badCrc})},
        {"unknown compression method", BuildZip({File("a.txt", "a"), unknownMethod})},
        {"duplicate names", BuildZip({File("a.txt", "first"), File("a.txt", "second")})},
        {"same path twice through \"./\"", BuildZip({File("a.txt", "first"), File("./a.txt", "second")})},
        {"more bytes than declared", BuildZip({File("a.txt", "a"), lying}),
         "holds more than the 10 bytes it declares"},
        {"declares more than the free space", BuildZip(bomb), "bytes free"},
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
        // A fresh folder per case keeps one case's leftovers out of the next.
        TempDir local;
        const fs::path dest = local.File("dest");
        local.Write("dest/existing.txt", "keep");
        const fs::path archive = local.Write("archive.zip", c.bytes);
        boost::system::error_code ignored;
        // The absolute-path case aims at the temporary directory itself, outside local. Any
        // earlier escaped.txt there is removed first, so the check after extraction tests this
        // case alone.
        fs::remove(fs::temp_directory_path() / "escaped.txt", ignored);

        std::string error;
        EXPECT_FALSE(ExtractZip(archive, dest, error));
        EXPECT_FALSE(error.empty());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The exact tree shows no staging folder, no partial file and no change to existing.txt.
        EXPECT_EQ(ListTree(local.Path()),
                  (std::vector<std::string>{"archive.zip", "dest", "dest/existing.txt"}));
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "escaped.txt"));
    }
}

TEST_F(ExtractZipTest, RefusesToReplaceAFolderAndMovesNothing)
{
    temp.Write("dest/sub/inside.txt", "keep");
    // first.txt is fine on its own, but it must not appear either, because the clash with the
    // folder "sub" refuses the whole archive before anything is moved.
    fs::path archive = Archive(BuildZip({File("first.txt", "1"), File("sub", "a file where a folder is")}));
    std::string error;
    EXPECT_FALSE(ExtractZip(archive, Destination(), error));
    EXPECT_EQ(ListTree(Destination()), (std::vector<std::string>{"sub", "sub/inside.txt"}));
}

TEST_F(ExtractZipTest, NeverFollowsASymbolicLinkInTheDestination)
{
    fs::create_directories(temp.File("outside"));
    fs::create_directories(Destination());
    // The link inside the destination points at a folder outside it, and the archive's entry path
    // runs through the link.
    fs::create_symlink(temp.File("outside"), Destination() / "link");
    fs::path archive = Archive(BuildZip({File("link/planted.txt", "x")}));
    std::string error;
    EXPECT_FALSE(ExtractZip(archive, Destination(), error));
    // Nothing was written through the link.
    EXPECT_TRUE(fs::is_empty(temp.File("outside")));
}

TEST_F(ExtractZipTest, MissingArchiveFails)
{
    std::string error;
    EXPECT_FALSE(ExtractZip(temp.File("missing.zip"), Destination(), error));
    // A missing archive fails before the destination is created.
    EXPECT_FALSE(fs::exists(Destination()));
}

// "./" and "." name the destination itself: they are skipped, and only folders the archive
// creates take its modes, so an archive can never open up (or lock) the folder it lands in.
TEST_F(ExtractZipTest, DotEntriesAndExistingFoldersKeepTheirModes)
{
    fs::create_directories(Destination() / "old");
    // Both folders are set to 0700 first, so any change by the archive's 0555 or 0777 would show.
    fs::permissions(Destination(), static_cast<fs::perms>(0700));
    fs::permissions(Destination() / "old", static_cast<fs::perms>(0700));
    fs::path archive =
        Archive(BuildZip({Folder("./", 0555), Folder(".", 0777), File("./a.txt", "a"), Folder("old/", 0777),
                          File("old/b.txt", "b"), Folder("new/", 0750), File("new/./c.txt", "c")}));
    std::string error;
    ASSERT_TRUE(ExtractZip(archive, Destination(), error)) << error;
    EXPECT_EQ(ListTree(Destination()),
              (std::vector<std::string>{"a.txt", "new", "new/c.txt", "old", "old/b.txt"}));
    EXPECT_EQ(Permissions(Destination()), static_cast<fs::perms>(0700));
    EXPECT_EQ(Permissions(Destination() / "old"), static_cast<fs::perms>(0700));
    // Only new, which the archive created, takes the archive's 0750.
    EXPECT_EQ(Permissions(Destination() / "new"), static_cast<fs::perms>(0750));
}

// The archive's modes pass through the user's umask, as any file the user creates would; the
// setuid and setgid bits never survive.
TEST_F(ExtractZipTest, ModesFollowTheUmask)
{
    struct Case
    {
        mode_t umask;
        fs::perms file, executable, setuid, folder;
    };
    // With umask 022: 0666 becomes 0644, 0777 becomes 0755, 06755 loses its special bits to 0755,
    // and the 0777 folder becomes 0755. With 077: 0600, 0700, 0700 and 0700.
    const Case cases[] = {
        {022, fs::perms(0644), fs::perms(0755), fs::perms(0755), fs::perms(0755)},
        {077, fs::perms(0600), fs::perms(0700), fs::perms(0700), fs::perms(0700)},
    };
    fs::path archive = Archive(
        BuildZip({File("open.txt", "w", 0666), File("run", "#!/bin/sh\n", 0777),
                  File("suid", "#!/bin/sh\n", 06755), Folder("shared/", 0777), File("shared/x", "x", 0644)}));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.umask);
        TempDir local;
        const fs::path dest = local.File("dest");
        // The umask belongs to the whole process. It is put back right after extraction, before
        // any ASSERT, so a failing case cannot leave it changed for later tests.
        const mode_t saved = ::umask(c.umask);
        std::string error;
        const bool ok = ExtractZip(archive, dest, error);
        ::umask(saved);
        ASSERT_TRUE(ok) << error;
        EXPECT_EQ(Permissions(dest / "open.txt"), c.file);
        EXPECT_EQ(Permissions(dest / "run"), c.executable);
        // The 07777 mask keeps the setuid, setgid and sticky bits, which Permissions drops, so any
        // surviving special bit would fail here.
        EXPECT_EQ(fs::status(dest / "suid").permissions() & fs::perms(07777), c.setuid) << "no special bits";
        EXPECT_EQ(Permissions(dest / "shared"), c.folder);
    }
}

// A move that fails part-way (here another program put a folder where a file goes, after the
// checks) puts back everything moved already: the destination is as it was.
TEST_F(ExtractZipTest, FailedMovePutsTheDestinationBack)
{
    temp.Write("dest/a.txt", "old a");
    temp.Write("dest/b.txt", "old b");
    fs::path archive = Archive(BuildZip({File("a.txt", "new a"), File("b.txt", "new b"),
                                         File("c.txt", "new c"), Folder("d/"), File("d/e.txt", "new e")}));
    std::string error;
    // The fourth argument is a hook that runs after the checks and before the move. Here it puts a
    // folder where c.txt must go, so the move fails at c.txt.
    EXPECT_FALSE(ExtractZip(archive, Destination(), error,
                            [&] { fs::create_directories(Destination() / "c.txt" / "inside"); }));
    // The error names the entry whose move failed.
    EXPECT_NE(error.find("c.txt"), std::string::npos) << error;
    // a.txt and b.txt hold their old contents again and d never appears. Only the folder the hook
    // made remains.
    EXPECT_EQ(ListTree(Destination()), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "c.txt/inside"}));
    EXPECT_EQ(ReadFile(Destination() / "a.txt"), "old a");
    EXPECT_EQ(ReadFile(Destination() / "b.txt"), "old b");
}

TEST_F(ExtractZipTest, StagingLeftByAKilledRunIsRemoved)
{
    // A folder whose name starts with ".unzip-" stands for leftover staging from a killed run.
    // Beside it is a user file with the same prefix.
    temp.Write("dest/.unzip-aaaa-bbbb-cccc/half.bin", "half");
    temp.Write("dest/.unzip-note.txt", "a file of the user's, not a staging folder");
    std::string error;
    ASSERT_TRUE(ExtractZip(Archive(BuildZip({File("a.txt", "a")})), Destination(), error)) << error;
    // Only the staging folder is removed. The user's file with the same prefix stays.
    EXPECT_EQ(ListTree(Destination()), (std::vector<std::string>{".unzip-note.txt", "a.txt"}));
}
