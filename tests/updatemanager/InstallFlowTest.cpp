// The install phase of the real update: it runs what was downloaded, owns the product's status
// while it runs, and an installer gone before its run is downloaded again.
#include <boost/filesystem.hpp>
#include <fstream>

#include "FlowHarness.h"
#include "common/ScopedEnv.h"
#include "support/Resources.h"

using namespace Veltrix::UpdateManager;
using umtest::FlowTest;
namespace fs = boost::filesystem;

namespace
{
const std::string kDownloading = "Downloading latest version...";
const std::string kInstalling = "Install in progress...";
const std::string kUpdateFailed = "Update failed.";
const std::vector<std::string> kSilentRun{"/VERYSILENT", "/NORESTART", "--"};

class InstallFlowTest : public FlowTest
{
protected:
    void TearDown() override
    {
        // The machine-wide folders were resolved under this test's system root.
        Veltrix::Resources::DestroyInstance();
    }

    /// Installs the component information files `kinds` (kind, installed hash) under a fresh
    /// system root, where the seeded product's components are looked up.
    void InstallComponentInfo(const std::vector<std::pair<std::string, std::string>>& kinds)
    {
        const std::string install = dir.File("root/var/lib/Veltrix/Shared/Install");
        fs::create_directories(install);
        for (const auto& [kind, hash] : kinds)
            std::ofstream(install + "/" + kind + ".info") << hash;
        systemRoot.Set("UPDATER_SYSTEM_ROOT", dir.File("root"));
        Veltrix::Resources::DestroyInstance();
    }

    ScopedEnv systemRoot;
};
}  // namespace

TEST_F(InstallFlowTest, TheInstallRunsWhatWasDownloaded)
{
    struct Case
    {
        const char* what;
        bool oneComponentCurrent;  // the description has components, one of them already current
        int vanishes;              // times the installer file is removed before its run
        size_t downloads;          // transfers of the full installer
        std::vector<std::string> fullRuns;
        bool relaunch;
        std::string lastMessage;
        int retries;
    };
    const Case cases[] = {
        {"full installer downloaded, a component current", true, 0, 1, kSilentRun, true, kInstalling, 0},
        {"installer gone once before its run", false, 1, 2, kSilentRun, true, kInstalling, 1},
        {"installer gone before every run", false, 99, 6, {}, false, kUpdateFailed, 6},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string journalA = dir.File(std::string("a-runs-") + c.what);
        fs::remove(journal);
        umtest::ProductServer caseServer;
        std::vector<umtest::ProductServer::Component> components;
        if (c.oneComponentCurrent)
        {
            components = {{"a.sh", umtest::StubInstaller(journalA, 0, 1000), "hash-a2", "kind_a"},
                          {"b.sh", umtest::StubInstaller(journalA, 0, 1000), "hash-b1", "kind_b"}};
            InstallComponentInfo({{"kind_a", "hash-a1"}, {"kind_b", "hash-b1"}});
        }
        caseServer.AddProduct(kSku, "1.2.3", "setup.sh", umtest::StubInstaller(journal, 0, kInstallerSize),
                              "", components);
        view = umtest::RecordingView();
        int vanishesLeft = c.vanishes;
        view.onMessage = [&](const std::string& message)
        {
            if (message == kInstalling && vanishesLeft-- > 0)
                fs::remove(downloads + "/setup.sh");
        };

        UpdateFlow flow(view, kSku, caseServer.BaseUrl(), "", console);
        flow.GetManager().SetDownloadFolder(downloads);
        ASSERT_TRUE(flow.startUpdate());
        ASSERT_TRUE(RunFlow(flow));

        EXPECT_EQ(caseServer.FileRequests("setup.sh").size(), c.downloads);
        EXPECT_EQ(umtest::ReadLines(journal), c.fullRuns);
        EXPECT_TRUE(caseServer.FileRequests("a.sh").empty());
        EXPECT_FALSE(fs::exists(journalA));
        EXPECT_EQ(flow.IsRelaunchOnExit(), c.relaunch);
        EXPECT_EQ(view.messages.back(), c.lastMessage)
            << testing::PrintToString(view.messages) << console.str();
        EXPECT_EQ(flow.GetRetryCount(), c.retries);
        EXPECT_EQ(view.buttonsShown, 0);
    }
}

TEST_F(InstallFlowTest, ARunningInstallOwnsItsStatus)
{
    // Fails silently; run with its own interface it waits for the gate, then fails again.
    const std::string started = dir.File("started");
    const std::string gate = dir.File("gate");
    const std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" -- >> '" + journal +
                               "'\n[ \"$1\" = /VERYSILENT ] && exit 1\ntouch '" + started +
                               "'\ni=0\nwhile [ ! -e '" + gate +
                               "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done\nexit 1\n";
    server.AddProduct(kSku, "1.2.3", "setup.sh", script);
    auto flow = MakeFlow();
    const ProductKey key(kSku, "soft");
    ASSERT_TRUE(flow->startUpdate());
    ASSERT_TRUE(RunFlow(*flow));
    ASSERT_EQ(view.buttonsShown, 1);
    EXPECT_TRUE(view.launchEnabled);

    flow->launchInstallerClicked();
    EXPECT_FALSE(view.launchEnabled);
    ASSERT_TRUE(Await([&] { return fs::exists(started); }, [&] { flow->timerCallback(); }));

    // A second click, and a refresh by anyone, while the installer runs.
    flow->launchInstallerClicked();
    UpdateManager& manager = flow->GetManager();
    EXPECT_TRUE(manager.RefreshProduct(key));
    EXPECT_EQ(manager.GetProduct(key).installer.status.load(), ProductStatus::InstallInProgress);
    EXPECT_FALSE(manager.LaunchInstaller(key, false, "", ""));
    EXPECT_FALSE(manager.LaunchDownload(key, DownloadFlags::Restart));
    flow->timerCallback();
    EXPECT_EQ(manager.GetProduct(key).installer.status.load(), ProductStatus::InstallInProgress);
    EXPECT_FALSE(view.launchEnabled);

    std::ofstream(gate).put('\n');
    ASSERT_TRUE(Await([&]
                      { return view.buttonsShown >= 2 && !manager.GetProduct(key).installer.IsRunPending(); },
                      [&] { flow->timerCallback(); }));
    // One silent run, then exactly one run with the installer's own interface.
    EXPECT_EQ(umtest::ReadLines(journal),
              (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--", "--"}));
    EXPECT_EQ(view.buttonsShown, 2);
    EXPECT_TRUE(view.launchEnabled);
    EXPECT_EQ(view.messages.back(), "Install failed.");
    EXPECT_TRUE(fs::exists(downloads + "/setup.sh"));
}
