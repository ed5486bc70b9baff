/*
 * Tests Installer and the command-line helpers directly, without the worker thread. The cases
 * cover building the command line and argument vector, running stub programs, installing programs
 * or ZIP archives, installing component by component, and deriving a status from versions and
 * files on disk. A file named X.confirm beside a download holds JSON with a size and an optional
 * extension. The cases show that a matching size marks the download complete and that the
 * extension overrides the file's own. WriteStub programs record their arguments, so a .args file
 * shows that a program ran.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "InstallTestFixture.h"
#include "ZipBuilder.h"
#include "install/Installer.h"
#include "install/InstallerCommand.h"

namespace fs = boost::filesystem;
using namespace installtest;
using namespace Veltrix::UpdateManager;

namespace
{
using S = ProductStatus;

class InstallerTest : public ::testing::Test
{
protected:
    // The component file lives under the temp dir. Its differing installed and latest versions
    // keep it from being treated as up to date when statuses are derived.
    InstallerComponent Component(const std::string& name, S componentStatus)
    {
        InstallerComponent component;
        component.url = "https://example.invalid/" + name;
        component.path = temp.File(name);
        component.status = componentStatus;
        component.installedVersion = "old";
        component.latestVersion = "new";
        return component;
    }

    LogCapture log;
    TempDir temp;
};
}  // namespace

TEST(InstallerCommandTest, CommandLineAndArgumentVector)
{
    struct Case
    {
        const char* path;
        bool silent;
        const char* arguments;
        const char* line;
        std::vector<std::string> argv;
    };
    // silent adds /VERYSILENT /NORESTART after the program. A path already in quotes is not quoted
    // again, and one with only an opening quote loses that quote and is quoted whole. The
    // arguments string stays a single argv element even when it has spaces, and it appears unsplit
    // in the command line.
    const Case cases[] = {
        {"/d/setup.exe",
         true,
         "",
         R"("/d/setup.exe" /VERYSILENT /NORESTART)",
         {"/d/setup.exe", "/VERYSILENT", "/NORESTART"}},
        {"/d/setup.exe", false, "", R"("/d/setup.exe")", {"/d/setup.exe"}},
        {"/d/setup.exe",
         false,
         "/DIR=x /LOG",
         R"("/d/setup.exe" /DIR=x /LOG)",
         {"/d/setup.exe", "/DIR=x /LOG"}},
        {"/d/setup.exe",
         true,
         "a b",
         R"("/d/setup.exe" /VERYSILENT /NORESTART a b)",
         {"/d/setup.exe", "/VERYSILENT", "/NORESTART", "a b"}},
        {R"("/d/my setup.exe")",
         true,
         "",
         R"("/d/my setup.exe" /VERYSILENT /NORESTART)",
         {"/d/my setup.exe", "/VERYSILENT", "/NORESTART"}},
        {R"("/d/half)", false, "", R"("/d/half")", {"/d/half"}},
    };
    for (const Case& c : cases)
    {
        // The path labels each case, so a failure points to the row that broke.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(InstallerCommandLine(c.path, c.silent, c.arguments), c.line);
        EXPECT_EQ(InstallerArgumentVector(c.path, c.silent, c.arguments), c.argv);
    }
}

TEST_F(InstallerTest, RunInstallerPassesTheArgumentsOnceAndReportsTheExitCode)
{
    const fs::path record = temp.File("args");
    Installer installer;
    installer.arguments = "--dir=/opt/x y";
    const fs::path ok = WriteStub(temp.File("ok.sh"), record, 0);
    EXPECT_TRUE(installer.RunInstaller(ok.string(), true));
    // The arguments string is passed once, as a single argument after the silent flags.
    // RunInstaller then clears it, so the next run does not pass it again.
    EXPECT_EQ(ReadLines(record), (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--dir=/opt/x y"}));
    EXPECT_TRUE(installer.arguments.empty());
    EXPECT_EQ(log.Count("install", "info", "Open silent installer " + ok.string()), 1u);

    // A quoted path is accepted. With silent off and the arguments already used up, the stub
    // records no arguments at all.
    EXPECT_TRUE(installer.RunInstaller("\"" + ok.string() + "\"", false));
    EXPECT_TRUE(ReadLines(record).empty());

    const fs::path failing = WriteStub(temp.File("fail.sh"), record, 1);
    // A non-zero exit code and a program that does not exist both make RunInstaller return false.
    EXPECT_FALSE(installer.RunInstaller(failing.string(), true));
    EXPECT_FALSE(installer.RunInstaller(temp.File("missing.sh"), true));
}

TEST_F(InstallerTest, InstallRunsProgramsExtractsArchivesAndSetsTheStatus)
{
    const fs::path record = temp.File("args");
    // The archive holds one executable file under payload/. Extraction can then be checked both by
    // the file existing and by its owner-execute bit.
    const std::string zip = BuildZip({File("payload/app", "#!/bin/sh\n", 0755)});
    struct Case
    {
        const char* name;
        std::function<fs::path()> prepare;
        S expected;
        bool ran;
        bool extracted;
    };
    // The extension decides between program and archive, and a .confirm file's extension field
    // overrides it. Matching is case-sensitive, so SETUP.ZIP runs as a program. A missing file
    // gives UpdateNeeded, and a truncated archive gives StatusError with nothing extracted.
    const Case cases[] = {
        {"program, exit 0", [&] { return WriteStub(temp.File("setup.exe"), record, 0); }, S::InstallComplete,
         true, false},
        {"program, exit 2", [&] { return WriteStub(temp.File("setup.exe"), record, 2); }, S::StatusError,
         true, false},
        {"missing file", [&] { return temp.File("gone.exe"); }, S::UpdateNeeded, false, false},
        {"zip archive", [&] { return temp.Write("pkg.zip", zip); }, S::InstallComplete, false, true},
        {".exe confirmed as .zip",
         [&]
         {
             temp.Write("pkg.exe.confirm", R"({"size": "1", "extension": ".zip"})");
             return temp.Write("pkg.exe", zip);
         },
         S::InstallComplete, false, true},
        {"no extension confirmed as .zip",
         [&]
         {
             temp.Write("pkg.confirm", R"({"extension": ".zip"})");
             return temp.Write("pkg", zip);
         },
         S::InstallComplete, false, true},
        {"capital .ZIP is a program", [&] { return WriteStub(temp.File("SETUP.ZIP"), record, 0); },
         S::InstallComplete, true, false},
        {"damaged zip", [&] { return temp.Write("bad.zip", zip.substr(0, zip.size() - 10)); }, S::StatusError,
         false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case shares the record file and the payload folder, so leftovers from the previous
        // case are removed first.
        fs::remove(record);
        fs::remove_all(temp.File("payload"));
        Installer installer;
        installer.silent = true;
        installer.installerPath = c.prepare();
        installer.status = S::InstallInProgress;
        installer.Install();
        EXPECT_EQ(installer.status.load(), c.expected);
        EXPECT_EQ(fs::exists(record), c.ran);
        EXPECT_EQ(fs::exists(temp.File("payload/app")), c.extracted);
        if (c.extracted)
            EXPECT_TRUE((fs::status(temp.File("payload/app")).permissions() & fs::owner_exe) != 0);
    }
    // Each message is logged exactly once across all eight cases, so only the intended case
    // reaches it.
    EXPECT_EQ(log.Count("\"" + temp.File("gone.exe") + "\" does not exist"), 1u);
    EXPECT_EQ(log.Count("install", "error", "Failed to extract " + temp.File("bad.zip")), 1u);
}

TEST_F(InstallerTest, ArchiveGoesToTheTargetWhenOneIsSet)
{
    Installer installer;
    installer.installerPath = temp.Write("pkg.zip", BuildZip({File("f.txt", "x")}));
    // The nested target does not exist beforehand, so Install creates it, and nothing is extracted
    // beside the archive.
    installer.target = temp.File("target/deep");
    installer.status = S::InstallInProgress;
    installer.Install();
    EXPECT_EQ(installer.status.load(), S::InstallComplete);
    EXPECT_TRUE(fs::exists(temp.File("target/deep/f.txt")));
    EXPECT_FALSE(fs::exists(temp.File("f.txt")));
}

TEST_F(InstallerTest, ComponentsInstallInOrderAndOnlyTheFirstRunGetsTheArguments)
{
    Installer installer;
    installer.silent = true;
    installer.arguments = "first only";
    // two.sh is UpToDate and is skipped. With no target set, four.zip is extracted into its own
    // folder.
    installer.components = {Component("one.sh", S::InstallerAvailable), Component("two.sh", S::UpToDate),
                            Component("three.sh", S::InstallerAvailable),
                            Component("four.zip", S::InstallerAvailable)};
    WriteStub(temp.File("one.sh"), temp.File("one.args"), 0);
    WriteStub(temp.File("two.sh"), temp.File("two.args"), 0);
    WriteStub(temp.File("three.sh"), temp.File("three.args"), 0);
    temp.Write("four.zip", BuildZip({File("unpacked.txt", "x")}));
    installer.status = S::InstallInProgress;
    // Component mode needs silent, a URL on every component, and at least one component already
    // UpToDate. The UsesComponents test below covers each of these.
    ASSERT_TRUE(installer.UsesComponents());

    installer.InstallComponents();
    EXPECT_EQ(installer.status.load(), S::InstallComplete);
    // Only the first program run gets the arguments string, and three.sh gets just the silent
    // flags. Each component that is installed becomes InstallComplete.
    EXPECT_EQ(ReadLines(temp.File("one.args")),
              (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "first only"}));
    EXPECT_FALSE(fs::exists(temp.File("two.args")));
    EXPECT_EQ(ReadLines(temp.File("three.args")), (std::vector<std::string>{"/VERYSILENT", "/NORESTART"}));
    EXPECT_TRUE(fs::exists(temp.File("unpacked.txt")));
    std::vector<S> statuses;
    for (const InstallerComponent& component : installer.components)
        statuses.push_back(component.status);
    EXPECT_EQ(statuses,
              (std::vector<S>{S::InstallComplete, S::UpToDate, S::InstallComplete, S::InstallComplete}));
}

TEST_F(InstallerTest, ComponentFailuresStopTheRun)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;
        S expected;
        S failedComponent;
    };
    // Component b fails in three ways. A failing program leaves b's status unchanged, a bad
    // archive marks b StatusError, and a missing file makes the product UpdateNeeded rather than
    // StatusError. In every case, c is neither run nor updated.
    const Case cases[] = {
        {"program fails", [&] { WriteStub(temp.File("b"), temp.File("b.args"), 5); }, S::StatusError,
         S::InstallerAvailable},
        {"archive fails",
         [&] { temp.Write("b", "not a zip"), temp.Write("b.confirm", R"({"extension": ".zip"})"); },
         S::StatusError, S::StatusError},
        {"file missing", [] {}, S::UpdateNeeded, S::InstallerAvailable},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // All cases reuse the names a, b and c, so leftover files are cleared before each one.
        for (const char* name : {"a", "b", "b.confirm", "c", "c.args"})
            fs::remove(temp.File(name));
        WriteStub(temp.File("a"), temp.File("a.args"), 0);
        WriteStub(temp.File("c"), temp.File("c.args"), 0);
        c.prepare();
        Installer installer;
        installer.silent = true;
        installer.components = {Component("a", S::InstallerAvailable), Component("b", S::InstallerAvailable),
                                Component("c", S::InstallerAvailable)};
        installer.status = S::InstallInProgress;
        installer.InstallComponents();
        EXPECT_EQ(installer.status.load(), c.expected);
        EXPECT_EQ(installer.components[0].status, S::InstallComplete);
        EXPECT_EQ(installer.components[1].status, c.failedComponent);
        EXPECT_EQ(installer.components[2].status, S::InstallerAvailable);
        EXPECT_FALSE(fs::exists(temp.File("c.args")));
    }
    // Across the three cases, this message is logged exactly once.
    EXPECT_EQ(log.Count("Error during install of " + temp.File("b")), 1u);
}

TEST_F(InstallerTest, UsesComponentsOnlyWhenSilentCompleteAndSomethingIsInstalled)
{
    Installer installer;
    installer.components = {Component("a", S::UpToDate), Component("b", S::UpdateNeeded)};
    EXPECT_FALSE(installer.UsesComponents());  // not silent
    installer.silent = true;
    EXPECT_TRUE(installer.UsesComponents());
    installer.components[0].status = S::InstallerAvailable;
    EXPECT_FALSE(installer.UsesComponents());  // all to download or downloaded
    installer.components[0].status = S::UpToDate;
    installer.components[1].url.clear();
    // An empty URL on any component turns component mode off and logs a message.
    EXPECT_FALSE(installer.UsesComponents());
    EXPECT_EQ(log.Count("Some of the components have empty download URL"), 1u);
    installer.components.clear();
    // With no components at all, component mode is off.
    EXPECT_FALSE(installer.UsesComponents());
}

TEST_F(InstallerTest, EvaluatedStatusDerivesTheStatusFromVersionsAndFiles)
{
    struct Case
    {
        const char* name;
        const char* local;
        const char* latest;
        const char* file;     // nullptr: no installer file
        const char* confirm;  // nullptr: no confirm file
        S before;
        S expected;
        std::int64_t downloadedBytes;
    };
    const Case cases[] = {
        {"latest not a version", "0.0", "latest", nullptr, nullptr, S::StatusError, S::Unknown, 0},
        {"same version", "1.2", "1.2.0.0", "12345", nullptr, S::StatusError, S::UpToDate, 0},
        {"installed is newer", "2.0", "1.9", nullptr, nullptr, S::StatusError, S::UpToDate, 0},
        {"newer, nothing on disk", "0.0", "1.0", nullptr, nullptr, S::StatusError, S::UpdateNeeded, 0},
        {"not installed", "not_installed", "1.0", nullptr, nullptr, S::StatusError, S::UpdateNeeded, 0},
        {"partial file", "0.0", "1.0", "123", nullptr, S::StatusError, S::DownloadPaused, 3},
        {"partial file keeps interrupted", "0.0", "1.0", "123", nullptr, S::DownloadInterrupted,
         S::DownloadInterrupted, 3},
        {"confirmed file", "0.0", "1.0", "12345", R"({"size": "5"})", S::StatusError, S::InstallerAvailable,
         0},
        {"grown file", "0.0", "1.0", "123456", R"({"size": "5"})", S::InstallerAvailable, S::DownloadPaused,
         6},
        {"running download untouched", "0.0", "1.0", nullptr, nullptr, S::DownloadInProgress,
         S::DownloadInProgress, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir local;
        Installer installer;
        installer.installerPath = local.File("setup.exe");
        if (c.file != nullptr)
            local.Write("setup.exe", c.file);
        if (c.confirm != nullptr)
            local.Write("setup.exe.confirm", c.confirm);
        // Every case expects a different value, so this shows that EvaluatedStatus always rewrites
        // downloadedBytes, to 0 when there is no partial file.
        installer.downloadedBytes = 99;
        EXPECT_EQ(installer.EvaluatedStatus(c.before, c.local, c.latest), c.expected);
        EXPECT_EQ(installer.status.load(), S::StatusError);  // the manager writes the status
        EXPECT_EQ(installer.downloadedBytes, c.downloadedBytes);
    }
}

TEST_F(InstallerTest, BindStoresThePathsAndLeavesTheStatus)
{
    Installer installer;
    installer.downloadedBytes = 7;
    // Bind marks the installer initialised and resets downloadedBytes from 7 to 0. It leaves the
    // status at its default StatusError.
    installer.Bind(ProductKey("SKU", "soft"), "https://h/setup.exe", temp.File("setup.exe"), "/u/uninst");
    EXPECT_TRUE(installer.initialised);
    EXPECT_EQ(installer.productKey, ProductKey("SKU", "soft"));
    EXPECT_EQ(installer.url, "https://h/setup.exe");
    EXPECT_EQ(installer.installerPath, fs::path(temp.File("setup.exe")));
    EXPECT_EQ(installer.uninstallerPath, fs::path("/u/uninst"));
    EXPECT_EQ(installer.downloadedBytes, 0);
    EXPECT_EQ(installer.status.load(), S::StatusError);
}

TEST_F(InstallerTest, ComponentWiseCheckConfirmed)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>>
            files;  // component file content, confirm (nullptr: none)
        S expected;
        std::vector<S> componentStatuses;
        std::int64_t downloadedBytes;
    };
    // The product status comes from the components. When all are confirmed, the result is
    // InstallerAvailable. Otherwise the product is DownloadPaused while some bytes exist, and
    // downloadedBytes sums the file sizes, for example 5 + 2 = 7 in the third case. A size in a
    // confirm file may be a string or a number.
    const Case cases[] = {
        {"all confirmed",
         {{"12345", R"({"size": "5"})"}, {"123", R"({"size": 3})"}},
         S::InstallerAvailable,
         {S::InstallerAvailable, S::InstallerAvailable, S::UpToDate},
         0},
        {"one complete, one missing",
         {{"12345", R"({"size": "5"})"}, {nullptr, nullptr}},
         S::DownloadPaused,
         {S::InstallerAvailable, S::UpdateNeeded, S::UpToDate},
         5},
        {"one without confirm",
         {{"12345", R"({"size": "5"})"}, {"12", nullptr}},
         S::DownloadPaused,
         {S::UpdateNeeded, S::UpdateNeeded, S::UpToDate},
         7},
        {"nothing on disk",
         {{nullptr, nullptr}, {nullptr, nullptr}},
         S::UpdateNeeded,
         {S::UpdateNeeded, S::UpdateNeeded, S::UpToDate},
         0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir local;
        Installer installer;
        installer.silent = true;
        std::vector<std::string> names{"a.bin", "b.bin"};
        for (std::size_t i = 0; i < names.size(); ++i)
        {
            InstallerComponent component;
            component.url = "https://h/" + names[i];
            component.path = local.File(names[i]);
            component.installedVersion = "old";
            component.latestVersion = "new";
            installer.components.push_back(component);
            if (c.files[i].first != nullptr)
                local.Write(names[i], c.files[i].first);
            if (c.files[i].second != nullptr)
                local.Write(names[i] + ".confirm", c.files[i].second);
        }
        InstallerComponent current;  // already up to date, keeps component mode on
        current.url = "https://h/c.bin";
        current.path = local.File("c.bin");
        current.installedVersion = current.latestVersion = "same";
        current.status = S::UpToDate;
        installer.components.push_back(current);

        // c.bin is never written to disk, yet it stays UpToDate in every case because its
        // installed and latest versions match.
        EXPECT_EQ(installer.EvaluatedStatus(S::StatusError, "0.0", "1.0"), c.expected);
        std::vector<S> statuses;
        for (const InstallerComponent& component : installer.components)
            statuses.push_back(component.status);
        EXPECT_EQ(statuses, c.componentStatuses);
        EXPECT_EQ(installer.downloadedBytes, c.downloadedBytes);
    }
}

TEST_F(InstallerTest, ComponentWithoutUrlOrPathMakesAPausedProductNeedAnUpdate)
{
    Installer installer;
    installer.silent = true;
    InstallerComponent a;
    a.url = "https://h/a";
    a.path = temp.Write("a", "123");
    a.installedVersion = "old";
    a.latestVersion = "new";
    InstallerComponent b = a;
    b.path.clear();
    b.status = S::UpToDate;  // component mode stays on until the statuses are re-derived
    installer.components = {a, b};
    // b has a URL but no path, so re-deriving makes it Unknown. The 3 bytes of a still count
    // toward downloadedBytes, yet the product ends up UpdateNeeded rather than DownloadPaused.
    EXPECT_EQ(installer.EvaluatedStatus(S::StatusError, "0.0", "1.0"), S::UpdateNeeded);
    EXPECT_EQ(installer.components[1].status, S::Unknown);
    EXPECT_EQ(installer.downloadedBytes, 3);
}
