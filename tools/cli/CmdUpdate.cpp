// updater-cli update: the whole update of one product without a window. It drives the same
// status flow as the updater window, on the same 50 ms tick, and prints what the window would show.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CliRegistry.h"
#include "IUpdateView.h"
#include "ProgressBar.h"
#include "UpdateFlow.h"
#include "app/shell/CommandLine.h"
#include "app/shell/Relaunch.h"
#include "app/shell/UpdateLock.h"
#include "platform/Terminal.h"

using Veltrix::UpdateManager::IUpdateView;
using Veltrix::UpdateManager::UpdateFlow;

namespace
{
constexpr int kExitUpdateFailed = 3;
constexpr int kExitInstallFailed = 4;

// The window's status line as text: one line per new message on standard error, and on a
// terminal a progress bar redrawn in place below the last message.
class TextView : public IUpdateView
{
public:
    explicit TextView(bool terminal) : bar(std::cerr, terminal) {}

    void ShowMessage(const std::string& message) override
    {
        // After the quit request the window is closing: the flow may still react to the last
        // events of its tick, but nothing of that reaches the screen.
        if (quitRequested || message == lastMessage)
            return;
        bar.Clear();
        std::cerr << message << "\n" << std::flush;
        lastMessage = message;
    }

    void SetProgress(double progress) override
    {
        if (!bar.IsTerminal() || quitRequested)
            return;
        const int percent = progress < 0.0 ? -1 : static_cast<int>(std::min(progress, 1.0) * 100.0);
        if (bar.IsShown() && percent == lastPercent)
            return;
        if (percent < 0)
            bar.ShowBusy();
        else
            bar.Show(percent);
        lastPercent = percent;
    }

    void ShowInstallerButtons() override { installFailed = true; }
    void SetLaunchInstallerEnabled(bool) override {}
    void StopBeingOnTop() override {}
    void Quit() override { quitRequested = true; }

    void ClearBar() { bar.Clear(); }

    bool quitRequested = false;
    bool installFailed = false;

private:
    ProgressBar bar;
    int lastPercent = -2;
    std::string lastMessage;
};

int RunUpdate(const std::vector<std::string>& arguments)
{
    // A bad command line prints the updater's usage text and ends with exit code 1.
    const Veltrix::Updater::CommandLineOptions commandLine =
        Veltrix::Updater::ParseCommandLineOrExit(arguments);

    // Held until the process ends: a second update of the product must not share its files.
    const std::unique_ptr<platform::InstanceLock> lock =
        Veltrix::Updater::LockUpdateOf(commandLine.sku, std::cerr);
    if (!lock)
        return 1;

    TextView view(platform::StandardErrorIsTerminal());
    bool relaunch = false;
    {
        UpdateFlow flow(view, commandLine.sku, commandLine.server, commandLine.affinity);
        if (!flow.startUpdate())
            return 1;
        auto nextTick = std::chrono::steady_clock::now();
        while (!view.quitRequested && !view.installFailed)
        {
            nextTick += std::chrono::milliseconds(UpdateFlow::kTimerIntervalMs);
            std::this_thread::sleep_until(nextTick);
            flow.timerCallback();
        }
        relaunch = flow.IsRelaunchOnExit();
    }  // the manager goes here: the install thread and any download end first
    view.ClearBar();

    if (view.installFailed)
        return kExitInstallFailed;
    if (!relaunch)
        return kExitUpdateFailed;
    Veltrix::Updater::RunRelaunchStep(true, commandLine.relaunchArguments);
    return 0;
}

CliRegistrar registrar{
    {"update", "update a product from its resources server, then start it again", &RunUpdate}};
}  // namespace
