/*
 * Runs the command-line tool's "scan" subcommand as a child process against a file tree the
 * fixture builds, parses its JSON output with Boost property tree, and checks what it reports.
 * SetUp plants an executable with a version resource, a JSON version file, a DLL reachable only
 * through a Wine registry hive, an uninstaller and a four-product definition. Scan prepends the
 * subcommand and points the system root, Wine prefix and home folder at fixed places. Versions
 * flattens the products array into "key=version " pairs in output order, so one string compare
 * checks the whole product list.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <sstream>

#include "common/PeBuilder.h"
#include "common/RunProcess.h"
#include "common/TempDir.h"

using testcommon::TempDir;

namespace
{
struct CliScanFixture : ::testing::Test
{
    TempDir dir;

    void SetUp() override
    {
        // Installed under a test root: one executable, one JSON version file, and a folder the
        // registry names.
        std::filesystem::create_directories(dir.File("root/opt/Vendor/Alpha"));
        PeBuilder::Write(dir.File("root/opt/Vendor/Alpha/Alpha.exe"),
                         PeBuilder().FileVersion(300, 2, 3, 4).Build());
        dir.Write("root/var/lib/Vendor/Beta/version.json", R"({"version": "5.6.7"})");
        std::filesystem::create_directories(dir.File("gamma/bin"));
        // gamma.dll lies outside the system root, so the scan can only reach it through the
        // registry value Dir followed by the "bin" subfolder.
        PeBuilder::Write(dir.File("gamma/bin/gamma.dll"), PeBuilder().FileVersion(1, 2, 300, 4).Build());
        // An empty file is enough here: the tests only need the uninstaller to exist.
        dir.Write("root/opt/Vendor/Alpha/unins000.exe", "");
        // Registry text in Wine's format. The key's backslashes are doubled inside the section
        // name, and the "Dir" value holds the absolute path of the gamma folder.
        dir.Write("wine/system.reg",
                  "WINE REGISTRY Version 2\n\n[Software\\\\Vendor\\\\Gamma] 1700000000\n\"Dir\"=\"" +
                      dir.File("gamma") + "\"\n");
        // Delta's executable is never created, so it must come out as not_installed. Beta is
        // identified by a numeric product_id instead of an sku and turns get_resources off.
        dir.Write("definition.json", R"({"version": "7", "self": {"sku": "UPD", "type": "tool"}, "scanner": [
            {"sku": "ALPHA", "name": "Alpha", "rules": [{"file": "<pf64>/Vendor/<name>/<name>.exe"}],
             "uninstaller": "<pf64>/Vendor/Alpha/unins000.exe", "uninstaller_min_version": "300.0"},
            {"product_id": 12, "name": "Beta", "get_resources": false, "prefs_path": "<user>/.beta",
             "rules": [{"json": "<data>/Vendor/<name>/version.json"}]},
            {"sku": "GAMMA", "name": "Gamma", "rules_windows": [{"regkey": ["HKEY_LOCAL_MACHINE\\Software\\Vendor\\Gamma\\Dir", "gamma.dll", "bin"]}]},
            {"sku": "DELTA", "name": "Delta", "rules": [{"file": "<pf64>/Vendor/Delta.exe"}]}]})");
    }

    testcommon::ProcessResult Scan(std::vector<std::string> args)
    {
        args.insert(args.begin(), "scan");
        // HOME is fixed so that Beta's "<user>/.beta" is expected to expand to exactly
        // /home/t/.beta.
        return testcommon::RunProcess(testcommon::CliPath(), args,
                                      {{"UPDATER_SYSTEM_ROOT", dir.File("root")},
                                       {"WINEPREFIX", dir.File("wine")},
                                       {"HOME", "/home/t"}});
    }

    // read_json throws on text that is not JSON, which fails the calling test instead of letting
    // it compare garbage.
    static boost::property_tree::ptree Parse(const std::string& out)
    {
        boost::property_tree::ptree tree;
        std::istringstream in(out);
        boost::property_tree::read_json(in, tree);
        return tree;
    }

    static std::string Versions(const boost::property_tree::ptree& tree)
    {
        std::string all;
        for (const auto& product : tree.get_child("products"))
            all += product.second.get<std::string>("key") + "=" + product.second.get<std::string>("version") +
                   " ";
        return all;
    }
};
}  // namespace

TEST_F(CliScanFixture, PrintsTheVersionsInstalledUnderTheTestRoot)
{
    const auto result = Scan({dir.File("definition.json")});
    ASSERT_EQ(0, result.exitCode) << result.out;
    const auto tree = Parse(result.out);
    EXPECT_EQ("true", tree.get<std::string>("loaded"));
    EXPECT_EQ("7", tree.get<std::string>("definitionVersion"));
    EXPECT_EQ("UPD", tree.get<std::string>("self.key"));
    EXPECT_EQ("tool", tree.get<std::string>("self.type"));
    // Products are listed in bytewise key order. "12" starts with 0x31, which sorts before the
    // letters, so Beta comes first, then ALPHA, DELTA and GAMMA.
    EXPECT_EQ("12=5.6.7 ALPHA=300.2.3.4 DELTA=not_installed GAMMA=1.2.300.4 ", Versions(tree));

    // Given that order, the second entry is ALPHA.
    const auto& alpha = std::next(tree.get_child("products").begin())->second;
    EXPECT_EQ("true", alpha.get<std::string>("uninstallerAvailable"));
    EXPECT_EQ("0", alpha.get<std::string>("uninstallerIndex"));
    EXPECT_EQ(dir.File("root/opt/Vendor/Alpha/unins000.exe"),
              alpha.get_child("uninstallers").front().second.data());
    EXPECT_EQ(dir.File("root/opt/Vendor/Alpha/Alpha.exe"),
              alpha.get_child("finders").front().second.get<std::string>("path"));
    const auto& beta = tree.get_child("products").front().second;
    EXPECT_EQ("false", beta.get<std::string>("getResources"));
    EXPECT_EQ("/home/t/.beta", beta.get<std::string>("prefsPath"));
    // The property tree reads every value back as text, so only the raw output shows whether false
    // was written as a JSON boolean rather than as a string.
    EXPECT_NE(std::string::npos, result.out.find("\"getResources\":false")) << "booleans are JSON booleans";
}

TEST_F(CliScanFixture, OneProductByKeyAndType)
{
    const std::string definition = dir.File("definition.json");
    EXPECT_EQ("GAMMA=1.2.300.4 ", Versions(Parse(Scan({definition, "GAMMA"}).out)));
    // An optional third argument gives the type. "soft" matches Beta, which declares no type of
    // its own.
    EXPECT_EQ("12=5.6.7 ", Versions(Parse(Scan({definition, "12", "soft"}).out)));
    // A key and type that no entry defines still yield one record, with an empty name and
    // not_installed.
    const auto other = Parse(Scan({definition, "12", "plugin"}).out);
    EXPECT_EQ("12=not_installed ", Versions(other));
    EXPECT_EQ("", other.get_child("products").front().second.get<std::string>("name"));
}

// A definition that cannot be parsed gives exit code 1 and "loaded" false. A sibling file with the
// "_backup" suffix is read in its place when it exists. Zero arguments, or four of them, give exit
// code 2.
TEST_F(CliScanFixture, BackupDefinitionAndExitCodes)
{
    const std::string broken = dir.File("broken.json");
    dir.Write("broken.json", "{ not json");
    const auto failed = Scan({broken});
    EXPECT_EQ(1, failed.exitCode);
    EXPECT_EQ("false", Parse(failed.out).get<std::string>("loaded"));

    std::filesystem::copy_file(dir.File("definition.json"), dir.File("broken.json_backup"));
    const auto fallback = Scan({broken});
    EXPECT_EQ(0, fallback.exitCode);
    EXPECT_EQ("7", Parse(fallback.out).get<std::string>("definitionVersion"));

    EXPECT_EQ(1, Scan({dir.File("missing.json")}).exitCode);
    EXPECT_EQ(2, Scan({}).exitCode);
    EXPECT_EQ(2, Scan({"a", "b", "c", "d"}).exitCode);
}
