/*
 * Tests reading registry strings from the text hives of a Wine prefix, through ReadRegistryString
 * and ParseRootKey, and through RegKeyVersionFinder, which takes a folder from a registry value
 * and reads the file version of a file under it. RegistryFixture points WINEPREFIX at a temporary
 * folder. WriteHives fills system.reg in Wine's form from a template and user.reg in regedit's
 * UTF-16 form. The cases cover the 64-bit and default views, case-insensitive names, escapes,
 * non-string types, buffer limits, the fallback to HOME/.wine, unknown roots and drive-letter
 * paths mapped through dosdevices.
 */
#include <gtest/gtest.h>

#include "common/LogCapture.h"
#include "common/PeBuilder.h"
#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "platform/Registry.h"
#include "scanner/RegKeyVersionFinder.h"
#include "scanner/RegistryRead.h"

using namespace Veltrix::UpdateManager;
using platform::RegistryRoot;
using testcommon::TempDir;

namespace
{
// Wine's own form: hive-relative sections with escaped backslashes and a time stamp.
const char* const kWineSystemReg = R"(WINE REGISTRY Version 2
;; All keys relative to \\Machine

#arch=win64

[Software\\Vendor\\Alpha] 1700000000
#time=1da2b3c4d5e6f70
"InstallDir"="@A64@"
"Expand"=str(2):"%ProgramFiles%\\Alpha"
"Multi"=str(7):"a\0b\0"
"Count"=dword:0000002a
"Bin"=hex:01,02,\
  03,04
"Escaped"="C:\\Program Files\\Caf\x00e9 \"q\""
"Long"="@LONG@"
@="default text"

[Software\\Vendor\\Alpha\\Sub] 1700000000
"InstallDir"="/elsewhere"

[Software\\Wow6432Node\\Vendor\\Alpha] 1700000000
"InstallDir"="@A32@"
"Only32"="/opt/only32"

[Software\\Classes\\AlphaFile\\shell] 1700000000
"Path"="/opt/classes"
)";

// regedit's form: full HKEY_ names, written as UTF-16LE with a byte order mark.
const char* const kRegeditUserReg =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Vendor\\Beta]\r\n"
    "\"InstallDir\"=\"/home/u/beta\"\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Vendor\\Gamma]\r\n"
    "\"InstallDir\"=\"/wrong/hive\"\r\n\r\n"
    "[-HKEY_CURRENT_USER\\Software\\Vendor\\Gone]\r\n"
    "\"InstallDir\"=\"/deleted\"\r\n";

// Writes a UTF-16LE byte order mark, then copies each char as one code unit with a zero high byte,
// which is right only for ASCII input.
std::string Utf16WithBom(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii)
    {
        out += c;
        out += '\0';
    }
    return out;
}

// Replaces only the first occurrence of `from`. `from` must occur: find would return npos, and
// replace then throws std::out_of_range.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

/// A Wine prefix in a temporary folder, with WINEPREFIX pointing at it.
struct RegistryFixture : ::testing::Test
{
    TempDir dir;
    // `prefix` is declared after `dir`, so WINEPREFIX names a folder that already exists, and it
    // stays set for the fixture's life.
    ScopedEnv prefix{"WINEPREFIX", dir.Path()};

    // `a64` and `a32` fill InstallDir in the native and Wow6432Node Alpha keys, and `longValue`
    // fills "Long"; the user hive is written the same way every time.
    void WriteHives(const std::string& a64, const std::string& a32, const std::string& longValue = "x")
    {
        std::string system = Replace(kWineSystemReg, "@A64@", a64);
        system = Replace(system, "@A32@", a32);
        dir.Write("system.reg", Replace(system, "@LONG@", longValue));
        dir.Write("user.reg", Utf16WithBom(kRegeditUserReg));
    }
};
}  // namespace

TEST_F(RegistryFixture, ReadsPlainStringsFromBothExportForms)
{
    WriteHives("/opt/alpha", "/opt/alpha32");
    // `view64` reads the native keys, while plain kKeyRead reads through Wow6432Node: InstallDir
    // gives "/opt/alpha" in the first and "/opt/alpha32" in the second.
    const uint32_t view64 = kKeyRead | kKeyWow64_64Key;
    const struct
    {
        RegistryRoot root;
        const char* subKey;
        const char* value;
        uint32_t access;
        const char* expected;  // nullptr: the read fails
    } cases[] = {
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "InstallDir", view64, "/opt/alpha"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "InstallDir", kKeyRead, "/opt/alpha32"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Only32", view64, nullptr},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Only32", kKeyRead, "/opt/only32"},
        {RegistryRoot::LocalMachine, "SOFTWARE\\vendor\\ALPHA", "installdir", view64, "/opt/alpha"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha\\Sub", "InstallDir", view64, "/elsewhere"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Escaped", view64,
         "C:\\Program Files\\Caf\xC3\xA9 \"q\""},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "", view64, "default text"},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Expand", view64, nullptr},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Multi", view64, nullptr},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Count", view64, nullptr},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Bin", view64, nullptr},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Missing", view64, nullptr},
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Missing", "InstallDir", view64, nullptr},
        {RegistryRoot::LocalMachine, "Software\\Vendor", "InstallDir", view64, nullptr},
        {RegistryRoot::ClassesRoot, "AlphaFile\\shell", "Path", view64, "/opt/classes"},
        {RegistryRoot::CurrentUser, "Software\\Vendor\\Beta", "InstallDir", view64, "/home/u/beta"},
        {RegistryRoot::CurrentUser, "Software\\Vendor\\Gone", "InstallDir", view64, nullptr},
        // An HKEY_LOCAL_MACHINE section inside the user hive is not part of the machine hive.
        {RegistryRoot::LocalMachine, "Software\\Vendor\\Gamma", "InstallDir", view64, nullptr},
        {RegistryRoot::CurrentUser, "Software\\Vendor\\Gamma", "InstallDir", view64, nullptr},
    };
    // Key and value names match without regard to case, and the empty value name reads the @
    // default. Only plain strings are read, so the str(2), str(7), dword and hex values fail. A
    // parent key does not yield its child's values, a [- section deletes its key, and a read in
    // one view does not fall back to the other.
    for (const auto& c : cases)
    {
        // Every failing case must leave `value` as "untouched".
        std::string value = "untouched";
        const bool read = ReadRegistryString(c.root, c.subKey, c.value, c.access, value);
        EXPECT_EQ(c.expected != nullptr, read) << c.subKey << " " << c.value;
        EXPECT_EQ(c.expected != nullptr ? c.expected : "untouched", value) << c.subKey << " " << c.value;
    }
}

TEST_F(RegistryFixture, RefusesValuesLongerThanTheReadBuffers)
{
    std::string twoByteChars;
    for (int i = 0; i < 1100; ++i)
        twoByteChars += "\xC3\xA9";  // fits 4096 bytes of UTF-16, not 2048 bytes of UTF-8
    // The limit lies between 2047 and 2048 bytes of UTF-8: 2047 'x' read, 2048 fail, and 1100
    // two-byte characters (2200 bytes) fail though they fit the UTF-16 buffer.
    const struct
    {
        std::string text;
        bool fits;
    } cases[] = {{std::string(2047, 'x'), true}, {std::string(2048, 'x'), false}, {twoByteChars, false}};
    for (const auto& c : cases)
    {
        WriteHives("/a", "/b", c.text);
        std::string value = "untouched";
        EXPECT_EQ(c.fits, ReadRegistryString(RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "Long",
                                             kKeyRead | kKeyWow64_64Key, value))
            << c.text.size();
        EXPECT_EQ(c.fits ? c.text : "untouched", value);
    }
}

TEST_F(RegistryFixture, MissingHiveFilesReadNothing)
{
    // WINEPREFIX names an empty folder, so no hive file exists and the read fails.
    std::string value;
    EXPECT_FALSE(ReadRegistryString(RegistryRoot::LocalMachine, "Software\\Vendor\\Alpha", "InstallDir",
                                    kKeyRead, value));
    // With WINEPREFIX unset, HOME/.wine is the prefix, and its system.reg in REGEDIT4 form with
    // full HKEY_ names is read too.
    ScopedEnv noPrefix("WINEPREFIX", std::nullopt);
    ScopedEnv home("HOME", dir.Path());
    dir.Write(".wine/system.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\X]\n\"V\"=\"/from/home\"\n");
    EXPECT_TRUE(ReadRegistryString(RegistryRoot::LocalMachine, "Software\\X", "V", kKeyRead | kKeyWow64_64Key,
                                   value));
    EXPECT_EQ("/from/home", value);
}

TEST(RegistryReadTest, ParseRootKeyIsACaseInsensitivePrefixTest)
{
    // Each full root name matches whatever its case, with or without a path after it;
    // abbreviations such as HKLM, and roots outside the three, give nullopt.
    EXPECT_EQ(RegistryRoot::CurrentUser, ParseRootKey("HKEY_CURRENT_USER\\Software"));
    EXPECT_EQ(RegistryRoot::LocalMachine, ParseRootKey("hkey_local_machine\\Software"));
    EXPECT_EQ(RegistryRoot::ClassesRoot, ParseRootKey("HKEY_Classes_Root"));
    EXPECT_EQ(std::nullopt, ParseRootKey("HKLM\\Software"));
    EXPECT_EQ(std::nullopt, ParseRootKey("HKEY_USERS\\.DEFAULT"));
}

TEST(RegKeyVersionFinderTest, SplitsTheValuePathAtTheLastSeparator)
{
    // The value name is split off at the last separator: "/" here, and "\\" in the later cases.
    // Without any separator the whole text is both the key path and the value name.
    const RegKeyVersionFinder both("HKEY_LOCAL_MACHINE\\Software\\Vendor/InstallDir", "a.exe", "");
    EXPECT_EQ("HKEY_LOCAL_MACHINE\\Software\\Vendor", both.KeyPath());
    EXPECT_EQ("InstallDir", both.ValueName());
    const RegKeyVersionFinder none("NoSeparator", "a.exe", "sub");
    EXPECT_EQ("NoSeparator", none.KeyPath());
    EXPECT_EQ("NoSeparator", none.ValueName());
    EXPECT_EQ("sub", none.SubFolder());
}

TEST_F(RegistryFixture, FinderReadsTheFileTheRegistryPointsAt)
{
    // folder64 holds the exe only under x64, folder32 holds it directly, and the two registry
    // views name these folders, so the view that answers decides which file is read.
    const std::filesystem::path folder64 = dir.File("pf64/Alpha");
    const std::filesystem::path folder32 = dir.File("pf32/Alpha");
    std::filesystem::create_directories(folder64 / "x64");
    std::filesystem::create_directories(folder32);
    PeBuilder::Write(folder64 / "x64" / "alpha.exe", PeBuilder().FileVersion(2, 1, 0, 7).Build());
    PeBuilder::Write(folder32 / "alpha.exe", PeBuilder().FileVersion(1, 0, 0, 3).Build());
    // A file holding only "MZ" exists but carries no version.
    dir.Write("pf64/Alpha/noversion.exe", "MZ");
    WriteHives(folder64.string(), folder32.string());

    const std::string alpha = "HKEY_LOCAL_MACHINE\\Software\\Vendor\\Alpha\\";
    const struct
    {
        std::string valuePath;
        const char* relative;
        const char* subFolder;
        bool found;
        bool exists;
        const char* version;
    } cases[] = {
        {alpha + "InstallDir", "alpha.exe", "x64", true, true, "2.1.0.7"},
        {"hkey_local_machine\\Software\\Vendor\\Alpha\\InstallDir", "alpha.exe", "x64", true, true,
         "2.1.0.7"},
        {alpha + "InstallDir", "x64/alpha.exe", "", true, true, "2.1.0.7"},
        // The 64-bit view answered, so its folder is used even though the file is only in the other.
        {alpha + "InstallDir", "alpha.exe", "", false, false, "before"},
        {alpha + "Only32", "alpha.exe", "", false, false, "before"},
        {alpha + "InstallDir", "noversion.exe", "", false, true, "before"},
        {alpha + "Expand", "alpha.exe", "", false, false, "before"},
        {alpha + "Missing", "alpha.exe", "", false, false, "before"},
        {"HKLM\\Software\\Vendor\\Alpha\\InstallDir", "alpha.exe", "x64", false, false, "before"},
    };
    // `found` reports that a version was read and `exists` that the file was there; `version`
    // keeps "before" whenever `found` is false. The file is looked for at subFolder, then
    // relative, under the folder the registry names.
    for (const auto& c : cases)
    {
        RegKeyVersionFinder finder(c.valuePath, c.relative, c.subFolder);
        std::string version = "before";
        // `exists` starts as the opposite of the expected value, so the test sees Find write it.
        bool exists = !c.exists;
        EXPECT_EQ(c.found, finder.Find(version, exists)) << c.valuePath << " " << c.relative;
        EXPECT_EQ(c.exists, exists) << c.valuePath << " " << c.relative;
        EXPECT_EQ(c.version, version) << c.valuePath << " " << c.relative;
    }

    // The default view is the fallback when the 64-bit view has no such value.
    dir.Write("system.reg", Replace(Replace(Replace(kWineSystemReg, "@A64@", "/none"), "@A32@", "/none"),
                                    "/opt/only32", folder32.string()));
    RegKeyVersionFinder only32(alpha + "Only32", "alpha.exe", "");
    std::string version;
    bool exists = false;
    EXPECT_TRUE(only32.Find(version, exists));
    EXPECT_EQ("1.0.0.3", version);
}

TEST_F(RegistryFixture, UnknownRootIsLoggedOnTheExternalChannel)
{
    // Exactly one error on the "external" channel must name the three accepted roots.
    testcommon::LogCapture capture;
    RegKeyVersionFinder finder("HKLM\\Software\\Vendor\\Alpha\\InstallDir", "alpha.exe", "");
    std::string version;
    bool exists = true;
    EXPECT_FALSE(finder.Find(version, exists));
    // Find sets `exists` to false for a key it cannot resolve, overwriting the true it was given.
    EXPECT_FALSE(exists);
    EXPECT_EQ(1u,
              capture.Count("external", "error",
                            "Reg Key is none of {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT}\n"
                            " The registrykey could not be resolved."))
        << capture.Text();
}

// A Wine prefix as Wine lays it out: the registry names Windows paths, dosdevices/c: links to
// drive_c, and the installed folder's name lies beyond the BMP, which Wine's files write as two
// "\x" escapes (the halves of its UTF-16 surrogate pair).
TEST_F(RegistryFixture, DriveLetterValuesAreFoundThroughTheWinePrefix)
{
    const std::string grin = "\xF0\x9F\x98\x80";  // U+1F600, written as \xd83d\xde00
    const std::filesystem::path installed = dir.File("drive_c/Program Files/Vendor/" + grin + " App");
    std::filesystem::create_directories(installed);
    PeBuilder::Write(installed / "app.exe", PeBuilder().FileVersion(3, 4, 5, 6).Build());
    std::filesystem::create_directories(dir.File("dosdevices"));
    // dosdevices/c: links to ../drive_c, relative to its own folder, so C: paths resolve into the
    // prefix's drive_c.
    std::filesystem::create_symlink("../drive_c", dir.File("dosdevices/c:"));
    dir.Write("system.reg",
              "WINE REGISTRY Version 2\n\n"
              "[Software\\\\Vendor\\\\App] 1700000000\n"
              "\"Dir\"=\"C:\\\\Program Files\\\\Vendor\\\\\\xd83d\\xde00 App\"\n"
              "\"Lower\"=\"c:\\\\Program Files\\\\Vendor\\\\\\xd83d\\xde00 App\\\\\"\n"
              "\"Slashes\"=\"C:/Program Files/Vendor/\\xd83d\\xde00 App\"\n"
              "\"Lone\"=\"a\\xd83d b\"\n"
              "\"OtherDrive\"=\"D:\\\\Vendor\"\n");

    std::string text;
    ASSERT_TRUE(ReadRegistryString(RegistryRoot::LocalMachine, "Software\\Vendor\\App", "Dir",
                                   kKeyRead | kKeyWow64_64Key, text));
    // The two \x escapes become one four-byte UTF-8 character, and the Windows path text is
    // returned as written, drive letter and backslashes included.
    EXPECT_EQ(text, "C:\\Program Files\\Vendor\\" + grin + " App");
    ASSERT_TRUE(ReadRegistryString(RegistryRoot::LocalMachine, "Software\\Vendor\\App", "Lone",
                                   kKeyRead | kKeyWow64_64Key, text));
    EXPECT_EQ(text, "a\xEF\xBF\xBD b") << "a lone half is still U+FFFD";

    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Vendor\\App\\";
    const struct
    {
        const char* value;
        bool found;
    } cases[] = {{"Dir", true}, {"Lower", true}, {"Slashes", true}, {"OtherDrive", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        RegKeyVersionFinder finder(key + c.value, "app.exe", "");
        std::string version = "before";
        bool exists = false;
        EXPECT_EQ(finder.Find(version, exists), c.found);
        // Here `exists` follows `found` in every case.
        EXPECT_EQ(exists, c.found);
        EXPECT_EQ(version, c.found ? "3.4.5.6" : "before");
    }
}
