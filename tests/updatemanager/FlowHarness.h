#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "IUpdateView.h"
#include "ProductServer.h"
#include "UpdateFlow.h"
#include "UpdateManager.h"
#include "common/Eventually.h"
#include "common/TempDir.h"

namespace umtest
{
/// An IUpdateView that remembers what a window would have shown.
struct RecordingView : Veltrix::UpdateManager::IUpdateView
{
    void ShowMessage(const std::string& message) override
    {
        // A window that was asked to quit is on its way out: later texts are never seen.
        if (quit)
            return;
        if (messages.empty() || messages.back() != message)
        {
            messages.push_back(message);
            if (onMessage)
                onMessage(message);
        }
    }
    void SetProgress(double value) override { progress = value; }
    void ShowInstallerButtons() override { ++buttonsShown; }
    void SetLaunchInstallerEnabled(bool enabled) override { launchEnabled = enabled; }
    void StopBeingOnTop() override { notOnTop = true; }
    void Quit() override { quit = true; }

    std::vector<std::string> messages;  // each change of the status line
    double progress = 0.0;
    int buttonsShown = 0;
    bool notOnTop = false;
    bool quit = false;
    bool launchEnabled = false;
    std::function<void(const std::string&)> onMessage;  // called with each new status line
};

/// A product server, a download folder and an installer journal in a fresh temporary folder.
class FlowTest : public ::testing::Test
{
protected:
    static constexpr const char* kSku = "PRODUCT-1";
    static constexpr size_t kInstallerSize = 200000;

    std::unique_ptr<Veltrix::UpdateManager::UpdateFlow> MakeFlow(const std::string& sku = kSku)
    {
        auto flow =
            std::make_unique<Veltrix::UpdateManager::UpdateFlow>(view, sku, server.BaseUrl(), "", console);
        flow->GetManager().SetDownloadFolder(downloads);
        return flow;
    }

    std::unique_ptr<Veltrix::UpdateManager::UpdateManager> MakeManager()
    {
        auto manager = std::make_unique<Veltrix::UpdateManager::UpdateManager>("", server.BaseUrl());
        manager->SetDownloadFolder(downloads);
        return manager;
    }

    /// Publishes kSku with a stub installer that exits with `exitCode`; returns the installer bytes.
    std::string Publish(int exitCode = 0, const std::string& checksum = "")
    {
        const std::string installer = StubInstaller(journal, exitCode, kInstallerSize);
        server.AddProduct(kSku, "1.2.3", "setup.sh", installer, checksum);
        return installer;
    }

    /// Ticks the flow (as the window's timer would) until it quits or offers its buttons
    /// `buttons` times in all.
    [[nodiscard]] bool RunFlow(Veltrix::UpdateManager::UpdateFlow& flow, int buttons = 1)
    {
        return Await([&] { return view.quit || view.buttonsShown >= buttons; },
                     [&] { flow.timerCallback(); });
    }

    /// Calls `step` until `done` holds; false when it never did within a generous guard period.
    [[nodiscard]] static bool Await(const std::function<bool()>& done, const std::function<void()>& step)
    {
        return testcommon::Eventually(
            [&]
            {
                if (done())
                    return true;
                step();
                return false;
            },
            std::chrono::minutes(2));
    }

    testcommon::TempDir dir{"updater-um"};
    std::string downloads = dir.File("Downloads");
    std::string journal = dir.File("installer-runs.txt");
    ProductServer server;
    RecordingView view;
    std::ostringstream console;
};
}  // namespace umtest
