/*
 * Tests the singleton install worker. Each Installer is queued with Queue(), the worker runs the
 * command its status names, and finished installers are collected through PopResult in the order
 * they finished. Stub writes a shell program that records its arguments to a .args file. It can
 * also block on a gate file and leave a .started marker beside it, so a test can hold the worker
 * busy at a known point. TearDown destroys the singleton, so each test starts with a fresh thread.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <deque>
#include <fstream>
#include <thread>

#include "InstallTestFixture.h"
#include "install/InstallThread.h"
#include "install/Installer.h"

namespace fs = boost::filesystem;
using namespace installtest;
using namespace Veltrix::UpdateManager;

namespace
{
using S = ProductStatus;

class InstallThreadTest : public ::testing::Test
{
protected:
    // This runs before the members are destroyed, so the worker is gone before the installers in
    // the deque that it may point to.
    void TearDown() override { InstallThread::DestroyInstance(); }

    // Waits for `count` results and answers them in the order they came back.
    std::vector<Installer*> Results(std::size_t count)
    {
        std::vector<Installer*> results;
        EXPECT_TRUE(Eventually(
            [&]
            {
                Installer* finished = nullptr;
                // Drains every result ready now, since PopResult returns false once nothing is
                // left. Eventually re-evaluates the lambda, so results keep piling up until at
                // least count have arrived.
                while (InstallThread::Instance()->PopResult(finished))
                    results.push_back(finished);
                return results.size() >= count;
            }));
        return results;
    }

    // The installer and the uninstaller point to the same stub, which exits with exitCode. Only
    // startStatus decides which command the worker issues, and Ran(name) tells whether the stub
    // executed.
    Installer& Stub(const std::string& name, S startStatus, int exitCode, const fs::path& gate = {})
    {
        Installer& installer = installers.emplace_back();
        installer.installerPath =
            WriteStub(temp.File(name + ".sh"), temp.File(name + ".args"), exitCode, gate);
        installer.uninstallerPath = installer.installerPath;
        if (startStatus == S::UninstallInProgress)  // an installed uninstaller, not a download
            fs::permissions(installer.uninstallerPath, fs::add_perms | fs::owner_exe);
        installer.silent = true;
        installer.status = startStatus;
        return installer;
    }

    bool Ran(const std::string& name) const { return fs::exists(temp.File(name + ".args")); }

    LogCapture log;
    TempDir temp;
    std::deque<Installer> installers;  // stable addresses; outlive the thread (TearDown runs first)
};
}  // namespace

TEST_F(InstallThreadTest, CarriesOutTheCommandTheStatusNames)
{
    Installer& install = Stub("install", S::InstallInProgress, 0);
    Installer& failing = Stub("failing", S::InstallInProgress, 4);
    Installer& uninstall = Stub("uninstall", S::UninstallInProgress, 0);
    Installer& failingUninstall = Stub("failing-uninstall", S::UninstallInProgress, 1);
    Installer& idle = Stub("idle", S::InstallerAvailable, 0);
    for (Installer* installer : {&install, &failing, &uninstall, &failingUninstall, &idle})
        ASSERT_TRUE(installer->Queue());

    // Five installers queued in order come back in that same order, which shows a single worker
    // handles them one at a time.
    std::vector<Installer*> results = Results(5);
    EXPECT_EQ(results, (std::vector<Installer*>{&install, &failing, &uninstall, &failingUninstall, &idle}));
    EXPECT_EQ(install.status.load(), S::InstallComplete);
    EXPECT_EQ(failing.status.load(), S::StatusError);
    EXPECT_EQ(uninstall.status.load(), S::UninstallComplete);
    // A failed uninstall leaves the status at UninstallInProgress, while a failed install, shown
    // just above, becomes StatusError.
    EXPECT_EQ(failingUninstall.status.load(), S::UninstallInProgress);
    EXPECT_EQ(idle.status.load(), S::InstallerAvailable);
    // InstallerAvailable names no command, so the worker hands the installer back without running
    // anything.
    EXPECT_FALSE(Ran("idle"));
    // silent adds these two flags, and nothing follows them because arguments was empty.
    EXPECT_EQ(ReadLines(temp.File("install.args")), (std::vector<std::string>{"/VERYSILENT", "/NORESTART"}));
    // The worker logs its start once, at info level in the install category, even though five
    // installers went through it.
    EXPECT_EQ(log.Count("install", "info", "Start install thread"), 1u);
    EXPECT_EQ(log.Count("Open silent uninstaller " + uninstall.uninstallerPath.string()), 1u);
}

TEST_F(InstallThreadTest, The129thWaitingCommandIsRefused)
{
    const fs::path gate = temp.File("gate");
    Installer& blocking = Stub("blocking", S::InstallInProgress, 0, gate);
    ASSERT_TRUE(blocking.Queue());
    // Once the stub has started, the worker has taken the blocking installer off the queue. Every
    // entry queued after this point therefore counts against kCapacity.
    ASSERT_TRUE(Eventually([&] { return fs::exists(temp.File("gate.started")); }));

    // The worker is busy, so these stay waiting: 128 fit, the next one does not.
    for (std::size_t i = 0; i < InstallThread::kCapacity; ++i)
    {
        Installer& waiting = installers.emplace_back();
        // UpToDate names no command, so these fillers only take up queue slots and run nothing
        // later.
        waiting.status = S::UpToDate;
        ASSERT_TRUE(waiting.Queue()) << i;
    }
    Installer& refused = installers.emplace_back();
    refused.installerPath = temp.File("refused.exe");
    // When the waiting queue already holds kCapacity entries, Queue returns false and logs one
    // error naming the installer path.
    EXPECT_FALSE(refused.Queue());
    const std::string refusal =
        "Installer command for " + refused.installerPath.string() + " failed to be pushed in the queue.";
    ASSERT_EQ(log.Count(refusal), 1u) << log.Text();
    EXPECT_EQ(log.Count("install", "error", refusal), 1u) << log.Text();

    // Creating the gate file releases the blocked stub. Only the first result is checked, although
    // the fillers come back after it.
    std::ofstream(gate.string()).close();
    EXPECT_EQ(Results(1).front(), &blocking);
    EXPECT_EQ(blocking.status.load(), S::InstallComplete);
}

TEST_F(InstallThreadTest, DestroyingWaitsForTheRunningInstallerAndDropsTheWaitingOnes)
{
    const fs::path gate = temp.File("gate");
    Installer& running = Stub("running", S::InstallInProgress, 0, gate);
    Installer& second = Stub("second", S::InstallInProgress, 0);
    Installer& third = Stub("third", S::InstallInProgress, 0);
    InstallThread* thread = InstallThread::Instance();
    ASSERT_TRUE(running.Queue());
    ASSERT_TRUE(Eventually([&] { return fs::exists(temp.File("gate.started")); }));
    ASSERT_TRUE(second.Queue());
    ASSERT_TRUE(third.Queue());

    std::thread destroyer([] { InstallThread::DestroyInstance(); });
    // The gate is opened only after the stop request is visible. That way the stop arrives while
    // the first installer is still running.
    ASSERT_TRUE(Eventually([&] { return thread->StopRequested(); }));
    std::ofstream(gate.string()).close();
    destroyer.join();

    EXPECT_EQ(running.status.load(), S::InstallComplete);
    EXPECT_TRUE(Ran("running"));
    // Installers that were queued but never started are dropped on destroy, and they keep their
    // original status.
    EXPECT_FALSE(Ran("second"));
    EXPECT_FALSE(Ran("third"));
    EXPECT_EQ(second.status.load(), S::InstallInProgress);
}

TEST_F(InstallThreadTest, IdleThreadStopsAndARecreatedOneWorks)
{
    // An idle thread is created and stopped at once. After that, Instance() must build a new
    // thread that processes work normally.
    InstallThread::Instance();
    InstallThread::DestroyInstance();
    Installer& install = Stub("again", S::InstallInProgress, 0);
    ASSERT_TRUE(install.Queue());
    EXPECT_EQ(Results(1).front(), &install);
    EXPECT_EQ(install.status.load(), S::InstallComplete);
}
