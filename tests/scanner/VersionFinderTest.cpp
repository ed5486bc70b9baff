/*
 * Checks path macro expansion and the version finders. ExpandPathMacros is driven by the
 * UPDATER_SYSTEM_ROOT and HOME variables, which each test sets for its own scope. VersionFinderSet
 * is first fed scripted FixedFinder answers, then real file and JSON finders over files in a
 * temporary folder. Each Find check starts from the version "before" and the opposite of the
 * expected exists flag, so a passing check proves both what Find wrote and what it left alone. The
 * JSON cases also capture the log to see whether a syntax warning was written.
 */
#include <gtest/gtest.h>

#include "common/LogCapture.h"
#include "common/PeBuilder.h"
#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "scanner/ExpandPathMacros.h"
#include "scanner/FileVersionFinder.h"
#include "scanner/JsonVersionFinder.h"
#include "scanner/VersionFinderSet.h"

using namespace Veltrix::UpdateManager;
using testcommon::TempDir;

TEST(ExpandPathMacrosTest, ReplacesKnownFoldersAndLeavesTheRest)
{
    TempDir dir;
    const std::string root = dir.Path();
    // The system root is a fresh temporary folder, so the expected paths can be built from it.
    // <pf64> and <pf86> both land under root + "/opt", <data> under root + "/var/lib", and <user>
    // takes HOME as it is.
    ScopedEnv systemRoot("UPDATER_SYSTEM_ROOT", root);
    ScopedEnv home("HOME", "/home/tester");
    // Macro names match only in lower case and only when the whole <...> token is known. So
    // "<PF86>", "<name>" and an unclosed "<pf64" pass through unchanged, while a known token next
    // to them is still replaced.
    const struct
    {
        const char* text;
        std::string expected;
    } cases[] = {
        {"<pf64>/Vendor/a.exe", root + "/opt/Vendor/a.exe"},
        {"<pf86>/Vendor/a.exe", root + "/opt/Vendor/a.exe"},
        {"<data>/Vendor/state.json", root + "/var/lib/Vendor/state.json"},
        {"<user>/.vendor", "/home/tester/.vendor"},
        {"<user>:<data>", "/home/tester:" + root + "/var/lib"},
        {"<PF86>/x", "<PF86>/x"},
        {"<name>/<pf64>", "<name>/" + root + "/opt"},
        {"a <pf64 b", "a <pf64 b"},
        {"<<pf64>", "<<pf64>"},  // the token is "<<pf64>", which is no macro
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ExpandPathMacros(c.text)) << c.text;
}

TEST(ExpandPathMacrosTest, UnresolvableFolderStaysAndDefaultsApply)
{
    // With both variables unset, <user> has nothing to resolve to and stays, while <pf64> still
    // expands from a default root.
    ScopedEnv home("HOME", std::nullopt);
    ScopedEnv systemRoot("UPDATER_SYSTEM_ROOT", std::nullopt);
    EXPECT_EQ("<user>/x", ExpandPathMacros("<user>/x"));
    EXPECT_EQ("/opt/Vendor", ExpandPathMacros("<pf64>/Vendor"));  // the root folder adds no "//"
}

namespace
{
/// A finder with a fixed answer that counts its calls.
struct FixedFinder : VersionFinder
{
    // calls refers to the test's own counter, so all finders of one set add to the same count,
    // which shows how many the set asked before stopping.
    FixedFinder(bool found, bool seen, std::string text, int& calls)
        : found(found), seen(seen), text(std::move(text)), calls(calls)
    {
    }
    bool Find(std::string& version, bool& exists) override
    {
        ++calls;
        exists = seen;
        // A text is written even when nothing was found, which lets a case model a finder that
        // leaves output behind, as the JSON finder does with an empty version.
        if (found || !text.empty())
            version = text;
        return found;
    }
    bool found;
    bool seen;
    std::string text;
    int& calls;
};
}  // namespace

TEST(VersionFinderSetTest, AsksInOrderAndNamesWhatItSaw)
{
    struct Answer
    {
        bool found;
        bool seen;
        const char* text;  // stored into the version when not empty or when found
    };
    // The set is expected to stop at the first finder that returns true, so the third answer "9"
    // is never asked. It reports "not_installed" when no finder saw its file and "unknown" when
    // one saw it but none found a version. A found empty text comes back as it is.
    const struct
    {
        const char* what;
        std::vector<Answer> answers;
        bool found;
        bool exists;
        const char* version;
        int calls;
    } cases[] = {
        {"no finders", {}, false, false, "not_installed", 0},
        {"first missing, second finds",
         {{false, false, ""}, {true, true, "2.1.0.7"}, {true, true, "9"}},
         true,
         true,
         "2.1.0.7",
         2},
        {"none sees anything", {{false, false, ""}, {false, false, ""}}, false, false, "not_installed", 2},
        {"one saw its file", {{false, true, ""}, {false, false, ""}}, false, true, "unknown", 2},
        {"later finder after a seen one", {{false, true, ""}, {true, true, "1.0"}}, true, true, "1.0", 2},
        {"empty text from a JSON file", {{true, true, ""}}, true, true, "", 1},
    };
    for (const auto& c : cases)
    {
        int calls = 0;
        VersionFinderSet set;
        for (const Answer& a : c.answers)
            set.Add(std::make_unique<FixedFinder>(a.found, a.seen, a.text, calls));
        std::string version = "before";
        // Starting exists at the opposite of the expected value makes the check fail if Find never
        // assigns it.
        bool exists = !c.exists;
        EXPECT_EQ(c.found, set.Find(version, exists)) << c.what;
        EXPECT_EQ(c.exists, exists) << c.what;
        EXPECT_EQ(c.version, version) << c.what;
        EXPECT_EQ(c.calls, calls) << c.what;
    }
}

TEST(VersionFinderSetTest, RealFindersTogether)
{
    TempDir dir;
    PeBuilder::Write(dir.File("b.exe"), PeBuilder().FileVersion(2, 1, 0, 7).Build());
    dir.Write("noversion.exe", "not an image");
    dir.Write("empty.json", R"({"version": ""})");

    // Each run starts from an empty version, so the result shows only what the set wrote.
    auto run = [](VersionFinderSet& set)
    {
        std::string version;
        bool exists = false;
        set.Find(version, exists);
        return version;
    };
    VersionFinderSet found;
    found.Add(std::make_unique<FileVersionFinder>(dir.File("a.exe")));
    found.Add(std::make_unique<FileVersionFinder>(dir.File("b.exe")));
    EXPECT_EQ("2.1.0.7", run(found));

    VersionFinderSet seen;
    // Neither finder yields a version, but noversion.exe exists, so the expected answer is
    // "unknown" rather than "not_installed".
    seen.Add(std::make_unique<FileVersionFinder>(dir.File("noversion.exe")));
    seen.Add(std::make_unique<JsonVersionFinder>(dir.File("missing.json")));
    EXPECT_EQ("unknown", run(seen));

    // The JSON finder leaves its empty text behind, and nothing later replaces it.
    VersionFinderSet empty;
    empty.Add(std::make_unique<JsonVersionFinder>(dir.File("empty.json")));
    empty.Add(std::make_unique<FileVersionFinder>(dir.File("noversion.exe")));
    EXPECT_EQ("", run(empty));
}

TEST(JsonVersionFinderTest, ReadsTheTopLevelVersion)
{
    TempDir dir;
    // A numeric version is turned into text. An empty string is not a find, yet it replaces the
    // version. A version only under a nested object, a cut-off document or an empty file keeps the
    // old value and logs the syntax warning. A missing file gives neither a warning nor exists.
    const struct
    {
        const char* content;  // nullptr: no file
        bool found;
        bool exists;
        const char* version;
        bool warns;
    } cases[] = {
        {R"({"version": "3.4.5", "other": 1})", true, true, "3.4.5", false},
        {R"({"version": 12})", true, true, "12", false},
        {R"({"version": ""})", false, true, "", false},
        {R"({"nested": {"version": "1.0"}})", false, true, "before", true},
        {R"({"version": "1.0",)", false, true, "before", true},
        {"", false, true, "before", true},
        {nullptr, false, false, "before", false},
    };
    for (const auto& c : cases)
    {
        // A new capture per case resets the log, so a warning from one case cannot count toward
        // the next.
        testcommon::LogCapture capture;
        const auto file = dir.File("version.json");
        // Removing the file first lets the nullptr case run with no file, even though earlier
        // cases wrote one at the same path.
        std::filesystem::remove(file);
        if (c.content != nullptr)
            dir.Write("version.json", c.content);
        JsonVersionFinder finder(file);
        std::string version = "before";
        bool exists = !c.exists;
        EXPECT_EQ(c.found, finder.Find(version, exists)) << c.content;
        EXPECT_EQ(c.exists, exists) << c.content;
        EXPECT_EQ(c.version, version) << c.content;
        EXPECT_EQ(c.warns, (capture.Count("update_manager", "warning",
                                          "Bad json syntax in file '" + file + "': ") > 0))
            << capture.Text();
    }
}

TEST(FileVersionFinderTest, ReportsPresenceSeparatelyFromTheVersion)
{
    TempDir dir;
    PeBuilder::Write(dir.File("v.dll"), PeBuilder().FileVersion(300, 2, 3, 4).Build());
    dir.Write("plain.dll", "text");
    // A file that exists but has no version resource sets exists without touching version. A found
    // version is written with its four parts joined by dots in order, as in 300.2.3.4.
    const struct
    {
        const char* name;
        bool found;
        bool exists;
        const char* version;
    } cases[] = {
        {"v.dll", true, true, "300.2.3.4"},
        {"plain.dll", false, true, "before"},
        {"missing.dll", false, false, "before"},
    };
    for (const auto& c : cases)
    {
        FileVersionFinder finder(dir.File(c.name));
        std::string version = "before";
        bool exists = !c.exists;
        EXPECT_EQ(c.found, finder.Find(version, exists)) << c.name;
        EXPECT_EQ(c.exists, exists) << c.name;
        EXPECT_EQ(c.version, version) << c.name;
    }
}
