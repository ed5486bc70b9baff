// updater-cli update, run as its own process against the in-process product server.
#include <algorithm>
#include <boost/filesystem.hpp>
#include <csignal>
#include <fstream>

#include "FlowHarness.h"
#include "common/BackgroundProcess.h"
#include "common/RunProcess.h"
#include "common/TinyProxy.h"

using umtest::FlowTest;

namespace
{
// Runs the updater's command-line program as a separate process against the fixture's product
// server, in a home folder inside the test's temporary folder.
class CliUpdateTest : public FlowTest
{
protected:
    /// `environment`: more variables for the process.
    testcommon::ProcessResult RunUpdate(const std::vector<std::string>& arguments,
                                        testcommon::EnvironmentOverrides environment = {})
    {
        // The "update" subcommand comes first, then the caller's arguments in order.
        std::vector<std::string> all{"update"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // $HOME/Downloads/Veltrix is the download folder; the update lock lives in $HOME/.cache.
        environment.insert({{"HOME", dir.Path()},
                            {"XDG_CONFIG_HOME", dir.File("config")},
                            {"UPDATER_LOG", std::nullopt},
                            {"XDG_RUNTIME_DIR", std::nullopt},
                            {"XDG_CACHE_HOME", std::nullopt}});
        // Waits for the process to end and returns its exit code and both output streams.
        return testcommon::RunProcess(testcommon::CliPath(), all, environment);
    }

    // A product that writes its own name and arguments, one per line.
    std::string MakeProduct()
    {
        const std::string path = dir.File("product");
        // The script writes $0 and then each argument on its own line, so an empty argument
        // becomes an empty line; ">" overwrites the journal, which therefore holds only the latest
        // run.
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" << productJournal << "'\n";
        // Owner read, write and execute, so the updater can start the script.
        boost::filesystem::permissions(path, boost::filesystem::owner_all);
        return path;
    }

    /// `updater-cli update` of kSku, running beside the test with the environment RunUpdate gives it.
    std::unique_ptr<testcommon::BackgroundProcess> StartUpdate()
    {
        // Same environment as RunUpdate, but the process runs beside the test, which can act while
        // it is still going.
        return std::make_unique<testcommon::BackgroundProcess>(
            testcommon::CliPath(),
            std::vector<std::string>{"update", "--product-sku", kSku, "--server", server.BaseUrl()},
            testcommon::EnvironmentOverrides{{"HOME", dir.Path()},
                                             {"XDG_CONFIG_HOME", dir.File("config")},
                                             {"UPDATER_LOG", std::nullopt},
                                             {"XDG_RUNTIME_DIR", std::nullopt},
                                             {"XDG_CACHE_HOME", std::nullopt}});
    }

    // Can use dir because base-class members are constructed before this initializer runs.
    std::string productJournal = dir.File("product-runs.txt");
    // The updater's own folder inside the user's Downloads folder.
    std::string ownDownloads = downloads + "/Veltrix";
};
}  // namespace

TEST_F(CliUpdateTest, InstallsAndStartsTheProductWithExactlyItsArguments)
{
    Publish();
    const std::string product = MakeProduct();
    // Everything after "--" goes to the relaunched product: a word with a space, an empty string,
    // a name like the updater's own option, and non-ASCII bytes must all arrive unchanged.
    const testcommon::ProcessResult result =
        RunUpdate({"--product-sku", kSku, "--server", server.BaseUrl(), "--", product, "two words", "",
                   "--server", "\xc3\xbcn"});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    // Standard error carries only the two progress lines.
    EXPECT_EQ(result.err, "Downloading latest version...\nInstall in progress...\n");
    EXPECT_EQ(umtest::ReadLines(productJournal),
              (std::vector<std::string>{product, "two words", "", "--server", "\xc3\xbcn"}));
    // The stub installer records its own arguments: two flags and "--".
    EXPECT_EQ(umtest::ReadLines(journal), (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--"}));
    EXPECT_TRUE(boost::filesystem::is_directory(ownDownloads));
    // The downloaded installer is removed after installing; the folder itself stays.
    EXPECT_FALSE(boost::filesystem::exists(ownDownloads + "/setup.sh"));
}

// A release named like a file the user keeps in Downloads (a zip release extracts beside its
// archive, too) never touches the user's files: the updater works in a folder of its own.
TEST_F(CliUpdateTest, ReleaseNamedLikeAUsersFileLeavesItAlone)
{
    server.AddProduct(kSku, "1.2.3", "thesis.docx", umtest::StubInstaller(journal, 0, kInstallerSize));
    boost::filesystem::create_directories(downloads);
    // These user files sit in Downloads itself, outside the updater's own folder.
    std::ofstream(downloads + "/thesis.docx") << "my thesis";
    std::ofstream(downloads + "/thesis.docx.confirm") << "my notes";
    const testcommon::ProcessResult result = RunUpdate({"--product-sku", kSku, "--server", server.BaseUrl()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(umtest::ReadLines(journal), (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--"}));
    EXPECT_EQ(umtest::ReadLines(downloads + "/thesis.docx"), std::vector<std::string>{"my thesis"});
    EXPECT_EQ(umtest::ReadLines(downloads + "/thesis.docx.confirm"), std::vector<std::string>{"my notes"});
    // The own folder's permissions must be exactly owner_all.
    EXPECT_EQ(boost::filesystem::status(ownDownloads).permissions(), boost::filesystem::owner_all)
        << "only its owner may see or swap an installer waiting there";
}

// Without HOME there is no Downloads folder: the update fails with a clear message and neither
// downloads nor removes anything in the current folder.
TEST_F(CliUpdateTest, WithoutHomeNothingIsDownloadedOrRemoved)
{
    Publish();
    const std::string current = dir.File("current");
    boost::filesystem::create_directories(current);
    std::ofstream(current + "/setup.sh") << "a file of the user's";
    std::ofstream(current + "/setup.sh.confirm") << "another";
    const std::string log = dir.File("log.txt");
    // The shell changes into current, drops it from the arguments and execs the updater with the
    // rest; "sh" only fills $0.
    const testcommon::ProcessResult result = testcommon::RunProcess(
        "/bin/sh",
        {"-c", "cd \"$1\" && shift && exec \"$@\"", "sh", current, testcommon::CliPath(), "update",
         "--product-sku", kSku, "--server", server.BaseUrl()},
        {{"HOME", std::nullopt}, {"UPDATER_LOG", log}, {"UPDATER_LOG_LEVEL", "error"}});

    // A missing HOME ends the update with exit code 1 before any download.
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(testcommon::TempDir::Read(log).find("there is no Downloads folder (HOME is not set)"),
              std::string::npos)
        << testcommon::TempDir::Read(log);
    // The installer was never requested from the server.
    EXPECT_TRUE(server.FileRequests("setup.sh").empty());
    EXPECT_EQ(umtest::ReadLines(current + "/setup.sh"), std::vector<std::string>{"a file of the user's"});
    EXPECT_EQ(umtest::ReadLines(current + "/setup.sh.confirm"), std::vector<std::string>{"another"});
}

TEST_F(CliUpdateTest, UpdatesThroughTheProxyTheEnvironmentNames)
{
    // The proxy tests need tinyproxy on this machine.
    if (!testcommon::TinyProxy::Available())
        GTEST_SKIP() << "tinyproxy is not installed";
    Publish();
    testcommon::TinyProxy proxy;
    struct Case
    {
        const char* name;
        std::optional<std::string> noProxy;
        bool proxied;  // the resources query and the installer went through the proxy
    };
    const Case cases[] = {{"through the proxy", std::nullopt, true},
                          {"bypassed by no_proxy", "127.0.0.1", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The proxy keeps its request lines across cases, so only the lines added by this run are
        // checked.
        const size_t before = proxy.Requests().size();
        // Only http_proxy and no_proxy are set; the other spellings are removed so they cannot
        // change the outcome.
        const testcommon::ProcessResult result =
            RunUpdate({"--product-sku", kSku, "--server", server.BaseUrl()}, {{"http_proxy", proxy.Url()},
                                                                              {"no_proxy", c.noProxy},
                                                                              {"NO_PROXY", std::nullopt},
                                                                              {"all_proxy", std::nullopt},
                                                                              {"ALL_PROXY", std::nullopt}});
        EXPECT_EQ(result.exitCode, 0) << result.err << proxy.Log();
        const std::vector<std::string> all = proxy.Requests();
        const std::vector<std::string> lines(all.begin() + static_cast<long>(before), all.end());
        const auto seen = [&](const std::string& path) {
            // A proxied request carries the absolute URL in its request line, so the server's base
            // URL is part of the match.
            return std::count(lines.begin(), lines.end(), "GET " + server.BaseUrl() + path + " HTTP/1.1") > 0;
        };
        EXPECT_EQ(seen("/api/resources/soft/" + std::string(kSku) + "/windows/latest"), c.proxied)
            << proxy.Log();
        EXPECT_EQ(seen("/files/setup.sh"), c.proxied) << proxy.Log();
        // When bypassed, the run sends nothing at all through the proxy.
        if (!c.proxied)
            EXPECT_TRUE(lines.empty()) << proxy.Log();
    }
    // Each run writes three journal lines, so two runs give 6.
    EXPECT_EQ(umtest::ReadLines(journal).size(), 6u);  // the installer ran twice
}

TEST_F(CliUpdateTest, ExitCodesTellHowTheUpdateEnded)
{
    struct Case
    {
        const char* what;
        int installerExit;
        std::string checksum;
        std::string sku;
        bool relaunchTargetMissing;
        int exitCode;
        std::string lastLine;
    };
    // Traced: a wrong checksum ends with exit 3 and "Update failed.", a failing installer with
    // exit 4 and "Install failed.", a missing relaunch target with exit 1 after the install step,
    // and an unknown product with exit 1 and no required last line.
    const Case cases[] = {
        {"unknown product", 0, "", "NOPE", false, 1, ""},
        {"wrong checksum", 0, std::string(32, 'f'), kSku, false, 3, "Update failed.\n"},
        {"installer fails", 1, "", kSku, false, 4, "Install failed.\n"},
        {"relaunch target missing", 0, "", kSku, true, 1, "Install in progress...\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new server per case, so a checksum or installer exit code does not carry into the next
        // case.
        umtest::ProductServer caseServer;
        caseServer.AddProduct(kSku, "2.0", "setup.sh", umtest::StubInstaller(journal, c.installerExit, 1000),
                              c.checksum);
        std::vector<std::string> arguments{"--product-sku", c.sku, "--server", caseServer.BaseUrl()};
        if (c.relaunchTargetMissing)
            arguments.insert(arguments.end(), {"--", dir.File("no-such-product")});
        const testcommon::ProcessResult result = RunUpdate(arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const std::string& err = result.err;
        // Checks that standard error ends with lastLine; an empty lastLine always passes.
        EXPECT_TRUE(err.size() >= c.lastLine.size() &&
                    err.compare(err.size() - c.lastLine.size(), c.lastLine.size(), c.lastLine) == 0)
            << err;
        if (c.sku != kSku)
        {
            // An unknown product never fetches the installer.
            EXPECT_TRUE(caseServer.FileRequests("setup.sh").empty());
        }
    }
}

TEST_F(CliUpdateTest, BadCommandLinePrintsTheUsage)
{
    // No arguments, an option without its value, a SKU given only after "--", and the "=" form are
    // all refused.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{}, {"--product-sku"}, {"--", "--product-sku", "A"}, {"--product-sku=A"}})
    {
        const testcommon::ProcessResult result = RunUpdate(arguments);
        EXPECT_EQ(result.exitCode, 1);
        // rfind from position 0 returns 0 only if standard output starts with the usage text.
        EXPECT_EQ(result.out.rfind("Usage: updater --product-sku SKU", 0), 0u) << result.out;
    }
}

TEST_F(CliUpdateTest, OneUpdateOfAProductRunsAtATime)
{
    // Each install records its start, then waits for the gate: the update holding the product
    // stays in its install phase, with its download and confirm file on disk.
    const std::string gate = dir.File("gate");
    const std::string starts = dir.File("installer-starts");
    // The installer appends "started" to the starts file, then waits for the gate file for at most
    // 2400 × 0.05 s = 120 s, and exits 0.
    server.AddProduct(kSku, "1.2.3", "setup.sh",
                      "#!/bin/sh\necho started >> '" + starts + "'\ni=0\nwhile [ ! -e '" + gate +
                          "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\nexit 0\n");
    const auto startsSoFar = [&] { return umtest::ReadLines(starts).size(); };

    auto first = StartUpdate();
    // Waits until the first update has started its installer and is holding the product.
    ASSERT_TRUE(testcommon::Eventually([&] { return startsSoFar() == 1; })) << first->Err();
    // Snapshots the installer and its confirm file, so the refused second run can be shown to
    // leave both untouched.
    const std::string installer = testcommon::TempDir::Read(ownDownloads + "/setup.sh");
    const std::string confirm = testcommon::TempDir::Read(ownDownloads + "/setup.sh.confirm");
    ASSERT_FALSE(confirm.empty());

    // The second run is refused with exit 1 and one message on standard error.
    const testcommon::ProcessResult second = RunUpdate({"--product-sku", kSku, "--server", server.BaseUrl()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_EQ(second.err, std::string("Another update of ") + kSku + " is already running.\n");
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(testcommon::TempDir::Read(ownDownloads + "/setup.sh"), installer);
    EXPECT_EQ(testcommon::TempDir::Read(ownDownloads + "/setup.sh.confirm"), confirm);
    // Only the first run downloaded the installer.
    EXPECT_EQ(server.FileRequests("setup.sh").size(), 1u);
    EXPECT_TRUE(first->Running());

    // A killed update leaves its lock file and a running installer behind; neither holds the lock.
    first->Signal(SIGKILL);
    // Wait reports a death by signal as 128 plus the signal number.
    EXPECT_EQ(first->Wait(), 128 + SIGKILL);
    // The third run gets the lock although the killed run's lock file and its still-waiting
    // installer remain.
    auto third = StartUpdate();
    ASSERT_TRUE(testcommon::Eventually([&] { return startsSoFar() == 2; })) << third->Err();
    // Creating the gate releases every installer still waiting, so the third run's install can
    // finish.
    std::ofstream(gate).put('\n');
    EXPECT_EQ(third->Wait(), 0) << third->Err();
    EXPECT_EQ(third->Err(), "Downloading latest version...\nInstall in progress...\n");
    // The third run downloaded the installer again, making two requests in all.
    EXPECT_EQ(server.FileRequests("setup.sh").size(), 2u);
}
