/*
 * Tests reading the fixed file version of PE images through GetFileVersion and
 * platform::ReadFixedFileVersion. The images come from PeBuilder, from every truncated prefix of
 * one image, and from images patched one field at a time into malformed ones; files that are not
 * images are covered too. A DLL from the MinGW tools is read and compared with exiftool, and the
 * program's file-version command is checked for its exit codes. Each failing read must leave the
 * caller's output untouched.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/PeBuilder.h"
#include "common/RunProcess.h"
#include "common/TempDir.h"
#include "platform/PeVersion.h"
#include "scanner/GetFileVersion.h"

using testcommon::CliPath;
using testcommon::RunProcess;
using testcommon::TempDir;
using Veltrix::UpdateManager::GetFileVersion;

namespace
{
// Folds success and output into one string for comparison. A failed read gives "no version (" plus
// what the output held, so "no version (untouched)" proves the failure also left the output alone.
std::string VersionOf(const std::filesystem::path& file)
{
    std::string version = "untouched";
    return GetFileVersion(file, version) ? version : "no version (" + version + ")";
}
}  // namespace

TEST(PeVersionTest, ReadsFileVersionOfGeneratedImages)
{
    TempDir dir;
    // Parts above 255 and up to 65535 show that each 16-bit part is printed whole, for both PE32
    // and PE32+ images.
    const struct
    {
        bool pe32Plus;
        uint16_t v[4];
        uint32_t resourceName;
        const char* expected;
    } cases[] = {
        {true, {300, 2, 3, 4}, 1, "300.2.3.4"},
        {false, {300, 2, 3, 4}, 1, "300.2.3.4"},
        {true, {65535, 0, 1, 65534}, 1, "65535.0.1.65534"},
        {true, {1, 2, 300, 4}, 7, "1.2.300.4"},  // resource not named VS_VERSION_INFO: the first one
    };
    for (const auto& c : cases)
    {
        PeBuilder builder;
        builder.pe32Plus = c.pe32Plus;
        builder.resourceName = c.resourceName;
        builder.FileVersion(c.v[0], c.v[1], c.v[2], c.v[3]);
        // The product version gets a value apart from the file version, so the raw read is checked
        // to keep the two fields separate.
        builder.productVersionMs = 0x00090008;
        const auto file = dir.File("image.dll");
        PeBuilder::Write(file, builder.Build());
        EXPECT_EQ(c.expected, VersionOf(file)) << c.expected << " pe32+=" << c.pe32Plus;

        platform::FixedFileVersion fixed;
        ASSERT_TRUE(platform::ReadFixedFileVersion(file, fixed));
        EXPECT_EQ(0x00090008u, fixed.productVersionMs);
    }
}

TEST(PeVersionTest, EveryTruncationShortOfTheVersionBlockAnswersNoVersion)
{
    TempDir dir;
    PeBuilder builder;
    builder.FileVersion(300, 2, 3, 4);
    const auto bytes = builder.Build();
    // Prefixes at least `needed` bytes long, the fixedInfo offset plus 52, must read the full
    // version; any shorter one must fail without touching the output.
    const size_t needed = builder.fixedInfo + 52;
    const auto file = dir.File("cut.dll");
    // Lengths run from 0 to the whole file inclusive, so the empty file and the complete image are
    // both tried.
    for (size_t length = 0; length <= bytes.size(); ++length)
    {
        PeBuilder::Write(file, std::vector<unsigned char>(bytes.begin(), bytes.begin() + length));
        EXPECT_EQ(length >= needed ? "300.2.3.4" : "no version (untouched)", VersionOf(file)) << length;
    }
}

TEST(PeVersionTest, MalformedImagesAnswerNoVersion)
{
    using Patch = std::function<void(PeBuilder&, std::vector<unsigned char>&)>;
    const struct
    {
        const char* what;
        Patch patch;
    } cases[] = {
        {"not MZ", [](PeBuilder&, auto& b) { b[0] = 'X'; }},
        {"PE header offset past the end",
         [](PeBuilder&, auto& b) { PeBuilder::Put32(b, 0x3C, 0xFFFFFFF0u); }},
        {"no PE signature", [](PeBuilder& p, auto& b) { b[p.peHeader] = 'N'; }},
        {"absurd section count",
         [](PeBuilder& p, auto& b) { PeBuilder::Put16(b, p.sectionCountField, 0xFFFF); }},
        {"no resource directory",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.resourceDirectoryField, 0); }},
        {"resource directory outside every section",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.resourceDirectoryField, 0x7FFFFFF0u); }},
        {"section data past the end",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.sectionHeader + 20, 0xFFFFFE00u); }},
        {"absurd entry count",
         [](PeBuilder& p, auto& b) { PeBuilder::Put16(b, p.rootDirectory + 14, 0xFFFF); }},
        {"no RT_VERSION type", [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.rootDirectory + 16, 3); }},
        {"type entry is a leaf", [](PeBuilder& p, auto& b) { b[p.rootDirectory + 23] &= 0x7F; }},
        {"name directory loops onto itself",
         [](PeBuilder& p, auto& b)
         {
             // The name directory's subdirectory entry is pointed back at itself, its offset taken
             // relative to the section at kSectionOffset; following it returns to the same
             // directory, and the read must still end and fail.
             PeBuilder::Put32(
                 b, p.nameDirectory + 20,
                 0x80000000u | static_cast<uint32_t>(p.nameDirectory - PeBuilder::kSectionOffset));
         }},
        {"language directory loops back to the root",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.languageDirectory + 20, 0x80000000u); }},
        {"subdirectory offset past the end",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.rootDirectory + 20, 0xFFFFFFF0u); }},
        {"data offset past the end",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.dataEntry, 0xFFFFFFF0u); }},
        {"absurd data size",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.dataEntry + 4, 0xFFFFFFFFu); }},
        {"data size too small for the fixed block",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.dataEntry + 4, 40); }},
        {"no fixed block", [](PeBuilder& p, auto& b) { PeBuilder::Put16(b, p.versionBlock + 2, 0); }},
        {"block length shorter than its value",
         [](PeBuilder& p, auto& b) { PeBuilder::Put16(b, p.versionBlock, 30); }},
        {"wrong fixed block signature",
         [](PeBuilder& p, auto& b) { PeBuilder::Put32(b, p.fixedInfo, 0xFEEF04BC); }},
        {"key without terminator",
         [](PeBuilder& p, auto& b)
         {
             // Fills the key after the block header with 'A' code units for about 200 bytes, so no
             // terminating zero is within reach.
             for (size_t at = p.versionBlock + 6; at < p.versionBlock + 200; at += 2)
                 PeBuilder::Put16(b, at, 'A');
         }},
    };
    TempDir dir;
    for (const auto& c : cases)
    {
        // A fresh builder for each case keeps the offsets handed to the patch in step with the
        // bytes just built.
        PeBuilder builder;
        builder.FileVersion(300, 2, 3, 4);
        auto bytes = builder.Build();
        c.patch(builder, bytes);
        const auto file = dir.File("bad.dll");
        PeBuilder::Write(file, bytes);
        EXPECT_EQ("no version (untouched)", VersionOf(file)) << c.what;
    }
}

TEST(PeVersionTest, FilesThatAreNotImages)
{
    TempDir dir;
    // A missing path, a folder, an empty file and a file with the MZ magic followed only by text.
    EXPECT_EQ("no version (untouched)", VersionOf(dir.File("missing.dll")));
    EXPECT_EQ("no version (untouched)", VersionOf(dir.Path()));
    EXPECT_EQ("no version (untouched)", VersionOf(dir.Write("empty.dll", "")));
    EXPECT_EQ("no version (untouched)", VersionOf(dir.Write("text.exe", "MZ just some text")));
}

// A DLL made by the MinGW resource compiler and linker, read by us and by exiftool.
TEST(PeVersionTest, ReadsDllBuiltByMingwLikeExiftool)
{
    // The test needs the MinGW windres and ld, exiftool and cpp on PATH, and is skipped rather
    // than failed when any is missing.
    if (RunProcess("/bin/sh", {"-c",
                               "command -v x86_64-w64-mingw32-windres && command -v x86_64-w64-mingw32-ld && "
                               "command -v exiftool && command -v cpp"})
            .exitCode != 0)
        GTEST_SKIP() << "binutils-mingw-w64, cpp or exiftool missing";
    TempDir dir;
    dir.Write("version.rc",
              "1 VERSIONINFO\nFILEVERSION 300,2,3,4\nPRODUCTVERSION 7,0,0,1\nBEGIN\n"
              " BLOCK \"StringFileInfo\"\n BEGIN\n  BLOCK \"040904b0\"\n  BEGIN\n"
              "   VALUE \"FileVersion\", \"300.2.3.4\"\n  END\n END\n"
              " BLOCK \"VarFileInfo\"\n BEGIN\n  VALUE \"Translation\", 0x409, 1200\n END\nEND\n");
    // The tools are found along PATH, so they run through a shell; paths go in as arguments.
    const auto build =
        RunProcess("/bin/sh", {"-c",
                               "cd \"$1\" && x86_64-w64-mingw32-windres --preprocessor=cpp version.rc "
                               "-O coff -o version.o && x86_64-w64-mingw32-ld -shared -e 0 -o "
                               "real.dll version.o",
                               "sh", dir.Path()});
    ASSERT_EQ(0, build.exitCode) << build.out << build.err;
    const std::string dll = dir.File("real.dll");
    const auto exif = RunProcess("/bin/sh", {"-c", "exiftool -s3 -FileVersionNumber \"$1\"", "sh", dll});
    ASSERT_EQ(0, exif.exitCode);
    EXPECT_EQ("300.2.3.4\n", exif.out);

    // The program's output must equal exiftool's byte for byte, trailing newline included.
    const auto cli = RunProcess(CliPath(), {"file-version", dll});
    EXPECT_EQ(0, cli.exitCode);
    EXPECT_EQ(exif.out, cli.out);
}

TEST(PeVersionTest, CliFileVersionExitCodes)
{
    TempDir dir;
    const auto text = dir.Write("plain.txt", "hello");
    // A file without a version gives exit code 1 and no output; a wrong argument count, none or
    // two, gives exit code 2.
    const auto none = RunProcess(CliPath(), {"file-version", text});
    EXPECT_EQ(1, none.exitCode);
    EXPECT_EQ("", none.out);
    EXPECT_EQ(2, RunProcess(CliPath(), {"file-version"}).exitCode);
    EXPECT_EQ(2, RunProcess(CliPath(), {"file-version", "a", "b"}).exitCode);
}
