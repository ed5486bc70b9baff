/*
 * Tests how Scanner turns a definition JSON into product records and version finders, and how it
 * scans them. The definition features covered are macros, identity keys, placeholders,
 * platform-specific children, uninstaller lists and rule kinds. Describe renders every loaded
 * record, with its finders, as one text line, so a whole load can be compared as a single string.
 * The fixture pins the system root to /sys and HOME to /home/t, which the expectations show as
 * <pf64> becoming /sys/opt and <user> becoming /home/t. Later tests cover duplicates, self
 * identity, failed loads, scanning against real files and the uninstaller choice on ProductRecord.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/LogCapture.h"
#include "common/PeBuilder.h"
#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "scanner/FileVersionFinder.h"
#include "scanner/JsonVersionFinder.h"
#include "scanner/RegKeyVersionFinder.h"
#include "scanner/Scanner.h"

using namespace Veltrix::UpdateManager;
using testcommon::LogCapture;
using testcommon::TempDir;

namespace
{
// Recurses through a property tree. Each node prints its name, then "=data" when it has data or no
// children, then its children in braces. A dotted property "x.y" that the scanner stored nested
// prints as x{y=5}.
std::string DescribeProperties(const boost::property_tree::ptree& node)
{
    std::string out;
    for (const auto& [name, child] : node)
    {
        out += (out.empty() ? "" : ",") + name;
        // A leaf with empty data still prints "name=", so an empty value stays visible in the
        // expectations.
        if (!child.data().empty() || child.empty())
            out += "=" + child.data();
        if (!child.empty())
            out += "{" + DescribeProperties(child) + "}";
    }
    return out;
}

// Identifies the finder's concrete type by dynamic_cast and prints its inputs. Any other finder
// type prints "?", which would make an expectation fail visibly.
std::string DescribeFinder(const VersionFinder& finder)
{
    if (auto json = dynamic_cast<const JsonVersionFinder*>(&finder))
        return "json:" + json->Path().string();
    if (auto file = dynamic_cast<const FileVersionFinder*>(&finder))
        return "file:" + file->Path().string();
    if (auto reg = dynamic_cast<const RegKeyVersionFinder*>(&finder))
        return "regkey:" + reg->KeyPath() + "|" + reg->ValueName() + "|" + reg->RelativePath() + "|" +
               reg->SubFolder();
    return "?";
}

/// One line per product: identity, name, flags, uninstallers, texts, properties and finders.
std::string Describe(const Scanner& scanner)
{
    std::ostringstream out;
    for (const ProductRecord& r : scanner.Products())
    {
        // The bool getResources streams as 1 or 0, which the expectations read as res=1 or res=0.
        out << r.key << "|" << r.type << "|" << r.name << "|res=" << r.getResources << "|un=[";
        for (size_t i = 0; i < r.uninstallers.size(); ++i)
            out << (i ? ";" : "") << r.uninstallers[i];
        out << "]";
        if (!r.uninstallerMinVersion.empty())
            out << "|min=" << r.uninstallerMinVersion;
        if (!r.prefsPath.empty())
            out << "|prefs=" << r.prefsPath;
        if (!r.properties.empty())
            out << "|props={" << DescribeProperties(r.properties) << "}";
        out << "|finders=[";
        // Finders are looked up by the record's key. Records that share a key therefore print the
        // same finder list.
        const auto set = scanner.Finders().find(r.GetKey());
        if (set != scanner.Finders().end())
            for (size_t i = 0; i < set->second.Size(); ++i)
                out << (i ? " " : "") << DescribeFinder(*set->second.Finders()[i]);
        out << "]\n";
    }
    return out.str();
}

struct ScannerFixture : ::testing::Test
{
    TempDir dir;
    // With the system root pinned to /sys, the expected paths below can be written as literal
    // text.
    ScopedEnv systemRoot{"UPDATER_SYSTEM_ROOT", std::string("/sys")};
    ScopedEnv home{"HOME", std::string("/home/t")};
    std::filesystem::path definition = dir.File("definition.json");

    // Each call overwrites the same definition file before loading it, so one Scanner can be
    // reloaded with new content.
    bool Load(Scanner& scanner, const std::string& json)
    {
        dir.Write("definition.json", json);
        return scanner.Load(definition);
    }
};
}  // namespace

TEST_F(ScannerFixture, DefinitionCases)
{
    const std::string plugin = R"("macros": {"plugin": {"type": "soft", "properties": {"folder": "Plugins"},
        "rules": [{"file": "<pf64>/Vendor/<folder>/<name>.exe"}]}})";
    // Behaviours shown in this table: a product_id that is not an integer, or that is as large as
    // 4294967296, counts as absent and the sku is used. An entry's get_resources of "yes" is
    // ignored and the macro's or default value is kept, while "true", "1", "0" and false are
    // honoured. Uninstaller lists split on ';' and drop empty pieces. Placeholders that cannot be
    // resolved stay as literal text. A regkey with two texts splits its key at the last '\' or
    // '/', a regkey with one or four texts is dropped, and placeholders in regkey texts are not
    // expanded.
    const struct
    {
        const char* what;
        std::string json;
        // std::nullopt skips the comparison. The duplicates case uses it and only checks the log.
        std::optional<std::string> products;  // Describe() after loading, when compared
        // nullptr skips the log check. Otherwise at least one "update_manager" line at this level
        // must contain logText.
        const char* logLevel;                 // a line of this level must contain logText
        std::string logText;
    } cases[] = {
        {"macro gives type, properties and rules",
         "{" + plugin + R"(, "scanner": [{"macro": "plugin", "sku": "ABC-1", "name": "Alpha"}]})",
         "ABC-1|soft|Alpha|res=1|un=[]|props={folder=Plugins}|finders=[file:/sys/opt/Vendor/Plugins/"
         "Alpha.exe]\n",
         "info", "1 scan rules to find (ABC-1,soft)"},
        {"product_id as number and as text", R"({"scanner": [{"product_id": 42, "type": "a", "name": "N"},
            {"product_id": "42", "type": "b", "name": "T"}]})",
         "42|a|N|res=1|un=[]|finders=[]\n42|b|T|res=1|un=[]|finders=[]\n", nullptr, ""},
        {"both identity keys",
         R"({"scanner": [{"product_id": 7, "sku": "S", "name": "Both"}, {"sku": "OK", "name": "Fine"}]})",
         "OK|soft|Fine|res=1|un=[]|finders=[]\n", "warning",
         "Bad scanner definition for product 'Both': product requires product_id (int) OR sku (string)."},
        {"no identity key", R"({"scanner": [{"name": "Nobody"}]})", "", "warning",
         "Bad scanner definition for product 'Nobody': product requires product_id (int) OR sku (string)."},
        {"product_id that is not an integer counts as absent",
         R"({"scanner": [{"product_id": "12a", "sku": "S-12", "name": "A"}, {"product_id": "4294967296", "sku": "S-big", "name": "B"},
            {"product_id": "12a", "name": "C"}]})",
         "S-12|soft|A|res=1|un=[]|finders=[]\nS-big|soft|B|res=1|un=[]|finders=[]\n", "warning",
         "Bad scanner definition for product 'C': product requires"},
        {"identity and name from the macro, type default",
         R"({"macros": {"m": {"product_id": 5, "name": "Base", "get_resources": "false"}},
            "scanner": [{"macro": "m"}, {"macro": "m", "product_id": "x", "type": "t", "name": ""}]})",
         "5|soft|Base|res=0|un=[]|finders=[]\n5|t||res=0|un=[]|finders=[]\n", nullptr, ""},
        {"no name anywhere", R"({"scanner": [{"sku": "S"}]})", "", "warning",
         "Bad scanner definition for product '': No such node (name)"},
        {"get_resources readings",
         R"({"macros": {"off": {"get_resources": "0"}}, "scanner": [{"sku": "a", "name": "a", "get_resources": false},
            {"sku": "b", "name": "b", "get_resources": "1"}, {"sku": "c", "name": "c", "get_resources": "yes"},
            {"sku": "d", "name": "d", "get_resources": "yes", "macro": "off"}, {"sku": "e", "name": "e", "macro": "off", "get_resources": "true"}]})",
         "a|soft|a|res=0|un=[]|finders=[]\nb|soft|b|res=1|un=[]|finders=[]\nc|soft|c|res=1|un=[]|finders=[]\n"
         "d|soft|d|res=0|un=[]|finders=[]\ne|soft|e|res=1|un=[]|finders=[]\n",
         nullptr, ""},
        {"properties laid over the base's",
         R"({"macros": {"m": {"properties": {"a": "1", "b": "2"}}}, "scanner": [{"macro": "m", "sku": "S", "name": "N",
            "properties": {"b": "3", "c": "4", "x.y": "5"}, "prefs_path": "<a>/<b>/<c>/<x>"}]})",
         "S|soft|N|res=1|un=[]|prefs=1/3/4/|props={a=1,b=3,c=4,x{y=5}}|finders=[]\n", nullptr, ""},
        {"uninstallers, platform children and macros in them",
         R"({"scanner": [{"sku": "A", "name": "N", "uninstaller": "<pf86>/V/<sku>/u1.exe;;/u2.exe;",
              "uninstaller_min_version": {"windows": "1.5"}, "prefs_path": {"windows": "<user>/.<name>"}},
            {"sku": "B", "name": "N", "uninstaller": {"mac": "/x"}, "prefs_path": {"windows": {}}}]})",
         "A|soft|N|res=1|un=[/sys/opt/V/A/u1.exe;/u2.exe]|min=1.5|prefs=/home/t/.N|finders=[]\n"
         "B|soft|N|res=1|un=[]|finders=[]\n",
         nullptr, ""},
        {"unknown placeholders stay", R"({"scanner": [{"sku": "S", "type": "plug", "name": "N",
            "rules": [{"json": "<pf64>/<nothing>/<type>-<product_id>.json"}]}]})",
         "S|plug|N|res=1|un=[]|finders=[json:/sys/opt/<nothing>/plug-S.json]\n", nullptr, ""},
        {"empty scanner", R"({"version": "3", "scanner": []})", "", nullptr, ""},
        {"scanner as object", R"({"scanner": {"x": {"sku": "S", "name": "N"}}})",
         "S|soft|N|res=1|un=[]|finders=[]\n", nullptr, ""},
        {"no scanner node", R"({"version": "1"})", "", "error",
         "'scanner' node not found in scanner definition file: No such node (scanner)"},
        {"self breaks the identity rule",
         R"({"self": {"sku": "A", "product_id": 1}, "scanner": [{"sku": "S", "name": "N"}]})", "", "error",
         "'scanner' node not found in scanner definition file: product requires product_id (int) OR sku "
         "(string)."},
        {"duplicates stay and share one finder set",
         R"({"scanner": [{"sku": "D", "name": "one", "rules": [{"file": "/a"}]}, {"sku": "D", "name": "two", "rules": [{"file": "/b"}]}]})",
         std::nullopt, "error", "Duplicate product in scanner file! sku: D type: soft"},
        {"unknown rule kinds and bare texts",
         R"({"scanner": [{"sku": "S", "name": "N", "rules": ["text", {}, {"registry": "x"}, {"file": "/f", "json": "/ignored"}]}]})",
         "S|soft|N|res=1|un=[]|finders=[file:/f]\n", "warning", "Could not add Unknown Rule 'registry'"},
        {"regkey with the wrong number of texts",
         R"({"scanner": [{"sku": "S", "name": "N", "rules": [{"regkey": ["a"]},
            {"regkey": ["a", "b", "c", "d"]}, {"regkey": ["HKEY_LOCAL_MACHINE\\Software\\<name>\\Dir", "<pf64>/x.exe"]},
            {"regkey": ["HKEY_CURRENT_USER/V", "x.exe", "bin"]}]}]})",
         "S|soft|N|res=1|un=[]|finders=[regkey:HKEY_LOCAL_MACHINE\\Software\\<name>|Dir|<pf64>/x.exe| "
         "regkey:HKEY_CURRENT_USER|V|x.exe|bin]\n",
         "warning", "Missing a string in RegkeyVersionFinder definition in json 'regkey'"},
        {"platform rules first; an entry's rule list replaces the base's",
         R"({"macros": {"m": {"rules_windows": [{"file": "/m-win"}], "rules": [{"file": "/m-gen"}]}},
            "scanner": [{"macro": "m", "sku": "A", "name": "N", "rules": [{"json": "/own"}]},
                        {"macro": "m", "sku": "B", "name": "N", "rules_windows": [], "rules_mac": [{"file": "/mac"}]}]})",
         "A|soft|N|res=1|un=[]|finders=[file:/m-win json:/own]\nB|soft|N|res=1|un=[]|finders=[file:/m-gen]\n",
         nullptr, ""},
        {"macros do not chain; a repeated macro name keeps its first node",
         R"({"macros": {"a": {"name": "A"}, "b": {"macro": "a", "type": "bt"}, "a": {"name": "second"}},
            "scanner": [{"macro": "a", "sku": "X"}, {"macro": "b", "sku": "Y", "name": "n"}]})",
         "X|soft|A|res=1|un=[]|finders=[]\nY|bt|n|res=1|un=[]|finders=[]\n", nullptr, ""},
    };
    // Each case gets a new Scanner and log capture, so neither records nor log lines carry over
    // from an earlier case.
    for (const auto& c : cases)
    {
        LogCapture capture;
        Scanner scanner;
        // Load reports success in every case here. This includes entries rejected with a warning,
        // a definition with no scanner node, and a self entry that breaks the identity rule, both
        // of which are logged as errors.
        EXPECT_TRUE(Load(scanner, c.json)) << c.what;
        if (c.products)
        {
            EXPECT_EQ(*c.products, Describe(scanner)) << c.what;
        }
        if (c.logLevel != nullptr)
        {
            EXPECT_TRUE((capture.Count("update_manager", c.logLevel, c.logText) > 0)) << c.what << "\n"
                                                                                      << capture.Text();
        }
    }
}

// Records are kept in key order: C comes before the two D entries. Both D records share one finder
// set that holds all three of their rules, one from the first entry and two from the second.
TEST_F(ScannerFixture, DuplicatesKeepBothRecordsAndAllRules)
{
    Scanner scanner;
    ASSERT_TRUE(Load(scanner, R"({"scanner": [{"sku": "D", "name": "one", "rules": [{"file": "/a"}]},
        {"sku": "C", "name": "other"}, {"sku": "D", "name": "two", "rules": [{"file": "/b"}, {"file": "/c"}]}]})"));
    ASSERT_EQ(3u, scanner.Products().size());
    EXPECT_EQ("C", scanner.Products()[0].key);
    EXPECT_EQ(scanner.Products()[1].GetKey(), scanner.Products()[2].GetKey());
    EXPECT_EQ(3u, scanner.Finders().at(ProductKey("D", "soft")).Size());
}

// A self entry with a numeric product_id becomes the key "77" with the given type. The definition
// version is kept as the literal text "2024.1".
TEST_F(ScannerFixture, SelfAndDefinitionVersion)
{
    Scanner scanner;
    ASSERT_TRUE(
        Load(scanner, R"({"version": "2024.1", "self": {"product_id": 77, "type": "app"}, "scanner": []})"));
    EXPECT_EQ(ProductKey("77", "app"), scanner.SelfKey());
    EXPECT_EQ("2024.1", scanner.DefinitionVersion());
}

// A missing file returns false and keeps the previously loaded products. A parse error, or an
// unknown macro anywhere in the file, returns false and clears the products, the finders and the
// definition version. In that case even valid entries such as A are dropped.
TEST_F(ScannerFixture, FailedLoads)
{
    Scanner scanner;
    ASSERT_TRUE(Load(scanner, R"({"version": "1", "scanner": [{"sku": "KEEP", "name": "k"}]})"));
    {
        LogCapture capture;
        EXPECT_FALSE(scanner.Load(dir.File("missing.json")));
        EXPECT_TRUE(
            (capture.Count("update_manager", "warning",
                           "Could not find scanner definition file: " + dir.File("missing.json")) > 0));
        // The message after << is the test's own explanation of why one product is still expected.
        EXPECT_EQ(1u, scanner.Products().size()) << "a missing file leaves the previous content";
    }
    {
        LogCapture capture;
        EXPECT_FALSE(Load(scanner, R"({"scanner": [)"));
        EXPECT_TRUE(
            (capture.Count("update_manager", "error",
                           " Caught exception while parsing json file " + definition.string() + ": ") > 0))
            << capture.Text();
        EXPECT_TRUE(scanner.Products().empty());
        EXPECT_EQ("", scanner.DefinitionVersion());
    }
    {
        ASSERT_TRUE(Load(scanner, R"({"scanner": [{"sku": "KEEP", "name": "k"}]})"));
        LogCapture capture;
        EXPECT_FALSE(Load(
            scanner,
            R"({"version": "9", "scanner": [{"sku": "A", "name": "a"}, {"sku": "B", "macro": "nope"}]})"));
        EXPECT_TRUE(
            (capture.Count("update_manager", "error", "Scanner definition file: Unknown macro nope") > 0))
            << capture.Text();
        EXPECT_TRUE(scanner.Products().empty());
        EXPECT_TRUE(scanner.Finders().empty());
        EXPECT_EQ("", scanner.DefinitionVersion());
    }
}

// The inner ScopedEnv points the system root at the temp folder for this test, so <pf64> finds the
// files planted under opt.
TEST_F(ScannerFixture, ScanFindsVersionsAndChoosesTheUninstaller)
{
    const std::string root = dir.Path();
    ScopedEnv testRoot("UPDATER_SYSTEM_ROOT", root);
    std::filesystem::create_directories(dir.File("opt/Vendor"));
    PeBuilder::Write(dir.File("opt/Vendor/Alpha.exe"), PeBuilder().FileVersion(2, 1, 0, 7).Build());
    dir.Write("opt/Vendor/Beta.exe", "no resource");
    dir.Write("opt/Vendor/unins001.exe", "");
    Scanner scanner;
    ASSERT_TRUE(Load(scanner, R"({"scanner": [
        {"sku": "A", "name": "Alpha", "rules": [{"file": "<pf64>/Vendor/Missing.exe"}, {"file": "<pf64>/Vendor/<name>.exe"}],
         "uninstaller": "<pf64>/Vendor/unins000.exe;<pf64>/Vendor/unins001.exe", "uninstaller_min_version": "2.0"},
        {"sku": "B", "name": "Beta", "rules": [{"file": "<pf64>/Vendor/<name>.exe"}], "uninstaller": "<pf64>/Vendor/unins001.exe"},
        {"sku": "C", "name": "Gamma", "rules": [{"file": "<pf64>/Vendor/<name>.exe"}], "uninstaller": "<pf64>/Vendor/unins001.exe",
         "uninstaller_min_version": "1.0"}]})"));

    // Knows matches on both key and type, so the same key with the type "plugin" is not known.
    EXPECT_TRUE(scanner.Knows(ProductKey("A", "soft")));
    EXPECT_FALSE(scanner.Knows(ProductKey("A", "plugin")));
    {
        // Before any scan, every record reads not_installed. Alpha's uninstaller is therefore
        // unavailable, because it has a minimum version.
        const ProductRecord& before = scanner.Products()[0];
        EXPECT_EQ("not_installed", before.version);
        EXPECT_FALSE(before.uninstallerAvailable) << "not_installed is older than the minimum";
    }

    LogCapture capture;
    // Scan returns a copy of the record and also updates the stored one. Alpha's first rule
    // misses, and the second finds version 2.1.0.7.
    const ProductRecord a = scanner.Scan(ProductKey("A", "soft"));
    EXPECT_EQ("2.1.0.7", a.version);
    EXPECT_TRUE(a.uninstallerAvailable);
    EXPECT_EQ(1, a.uninstallerIndex);
    EXPECT_EQ("2.1.0.7", scanner.Products()[0].version) << "the scanner keeps what it found";
    EXPECT_TRUE((capture.Count("update_manager", "info", "Searching for (A, soft)") > 0));
    EXPECT_TRUE((capture.Count("update_manager", "info", "Searching for A, Found Alpha/2.1.0.7") > 0));

    const ProductRecord b = scanner.Scan(ProductKey("B", "soft"));
    // Beta.exe exists but has no version resource, so the version is "unknown". With no minimum
    // set, the uninstaller is still available.
    EXPECT_EQ("unknown", b.version);
    EXPECT_TRUE(b.uninstallerAvailable) << "no minimum version";

    const ProductRecord c = scanner.Scan(ProductKey("C", "soft"));
    // Gamma.exe was never created, so the version is not_installed, which fails the minimum of
    // 1.0.
    EXPECT_EQ("not_installed", c.version);
    EXPECT_FALSE(c.uninstallerAvailable);

    // A key the definition lacks still returns a default record carrying that key, with an empty
    // name.
    const ProductRecord unknown = scanner.Scan(ProductKey("Z", "soft"));
    EXPECT_EQ(ProductKey("Z", "soft"), unknown.GetKey());
    EXPECT_EQ("", unknown.name);
    EXPECT_EQ("not_installed", unknown.version);
    EXPECT_TRUE(unknown.getResources);
}

// ResolveUninstaller picks the first uninstaller path that exists. It marks it available only when
// no minimum version is set, or when the version is numeric and at least the minimum. The
// comparison goes component by component, so "1.10" beats "1.2" because 10 > 2. Whenever nothing
// qualifies, the index is reset to 0.
TEST(ProductRecordTest, ResolveUninstallerCases)
{
    TempDir dir;
    const std::string present = dir.Write("unins.exe", "");
    const std::string absent = dir.File("gone.exe");
    const struct
    {
        std::vector<std::string> uninstallers;
        const char* minVersion;
        const char* version;
        bool available;
        int index;
    } cases[] = {
        {{}, "", "1.0", false, 0},
        {{absent, present}, "", "not_installed", true, 1},
        {{present, absent}, "1.0", "1.0", true, 0},
        {{present}, "1.0", "0.9.9", false, 0},
        {{present}, "1.0", "unknown", false, 0},
        {{present}, "1.2", "1.10", true, 0},
        {{absent, absent}, "", "1.0", false, 0},
    };
    for (const auto& c : cases)
    {
        ProductRecord record;
        record.uninstallers = c.uninstallers;
        record.uninstallerMinVersion = c.minVersion;
        record.version = c.version;
        // Seeding the index with 5 and the opposite availability proves that every call writes
        // both fields.
        record.uninstallerIndex = 5;
        record.uninstallerAvailable = !c.available;
        record.ResolveUninstaller();
        EXPECT_EQ(c.available, record.uninstallerAvailable) << c.version << " min " << c.minVersion;
        EXPECT_EQ(c.index, record.uninstallerIndex) << c.version << " min " << c.minVersion;
    }
}
