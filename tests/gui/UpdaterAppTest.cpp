// The updater process under a real X server: the window, the installer run, quitting and the
// relaunch of the product, against the scripted HTTP server.
#include <Poco/DigestStream.h>
#include <Poco/MD5Engine.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "XSession.h"
#include "app/shell/UpdateLock.h"
#include "common/BackgroundProcess.h"
#include "common/Eventually.h"
#include "common/ScopedEnv.h"
#include "common/ScriptedHttpServer.h"
#include "common/TempDir.h"

namespace
{
using guitest::XSession;
using testcommon::BackgroundProcess;
using testcommon::Eventually;
using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using testcommon::TempDir;
using namespace std::chrono_literals;

// Generous: the build machine is shared and slow; the waits end as soon as the condition holds.
constexpr auto kTimeout = 90s;

constexpr std::uint32_t kWindowBackground = 0xF7F7F7;
constexpr int kBorder = 1;
constexpr int kTitleBar = 46;

std::string Md5(const std::string& data)
{
    Poco::MD5Engine md5;
    md5.update(data);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A pixel of the panel (the window content), as 0xRRGGBB.
std::uint32_t PanelPixel(const XSession::Pixels& pixels, int x, int y)
{
    return pixels.At(kBorder + x, kBorder + kTitleBar + y);
}

class UpdaterAppTest : public testing::Test
{
protected:
    TempDir home{"updater-gui"};
    ScriptedHttpServer server;
    XSession display;
    std::string updater = Env("UPDATER_GUI");
    std::string artefacts = Env("UPDATER_GUI_ARTEFACTS");
    std::unique_ptr<BackgroundProcess> updaterProcess;

    void SetUp() override
    {
        ASSERT_TRUE(display.Connected()) << "no X display (run under xvfb-run)";
        ASSERT_FALSE(updater.empty()) << "UPDATER_GUI is not set";
        if (!artefacts.empty())
            std::filesystem::create_directories(artefacts);
    }

    // A shell script that records its arguments, waits until the test lets it go, and exits with
    // `exitCode`. The wait keeps the install phase on screen long enough to look at it.
    std::string InstallerScript(int exitCode) const
    {
        std::ostringstream script;
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$@\" >> '" << home.File("installer-args") << "'\n"
               << "i=0\n"
               << "while [ ! -e '" << home.File("go")
               << "' ] && [ $i -lt 1800 ]; do sleep 0.05; i=$((i+1)); done\n"
               << "rm -f '" << home.File("go") << "'\n"
               << "exit " << exitCode << "\n";
        return script.str();
    }

    // The server knows `sku` with `installer` as its latest release; any other product is unknown.
    // With `downloadGate`, the installer's download waits until the gate opens.
    void Serve(const std::string& sku, const std::string& installer,
               std::shared_future<void> downloadGate = {}, const std::string& checksum = "")
    {
        std::ostringstream description;
        description << "{\"resources\":[{\"product_sku\":\"" << sku
                    << "\",\"name\":\"Demo\",\"version\":\"2.0.1\","
                    << "\"permalink\":\"" << server.Url("/files/setup.sh") << "\","
                    << "\"resources_site_link\":\"http://product.invalid/\","
                    << "\"size\":" << installer.size() << ",\"checksum\":\""
                    << (checksum.empty() ? Md5(installer) : checksum) << "\"}]}";
        const std::string known = description.str();
        const std::string query = "/api/resources/soft/" + sku + "/";
        server.SetHandler(
            [=](const testcommon::RecordedRequest& request)
            {
                if (request.target == "/files/setup.sh")
                {
                    if (downloadGate.valid())
                        downloadGate.wait_for(kTimeout);
                    return ScriptedReply::Ok(installer);
                }
                if (request.target.rfind(query, 0) == 0)
                    return ScriptedReply::Ok(known).Header("Content-Type", "application/json");
                if (request.target.rfind("/api/resources/", 0) == 0)
                    return ScriptedReply::Ok("{\"resources\":[]}").Header("Content-Type", "application/json");
                return ScriptedReply::Status(404);
            });
    }

    // A product that records the arguments it was started with.
    std::string WriteProduct()
    {
        const std::string path = home.Write(
            "product.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + home.File("product-args") + "'\n");
        chmod(path.c_str(), 0755);
        return path;
    }

    // Starts the updater with `args`; it runs as updaterProcess, killed at the end if it still runs.
    void Start(const std::vector<std::string>& args)
    {
        updaterProcess = std::make_unique<BackgroundProcess>(
            updater, args,
            testcommon::EnvironmentOverrides{{"HOME", home.Path()},
                                             {"XDG_CONFIG_HOME", home.File("config")},
                                             {"XDG_RUNTIME_DIR", home.Path()},
                                             {"XDG_CACHE_HOME", std::nullopt}});
    }

    // What the updater wrote, for failure messages and the usage text.
    std::string Output() const { return updaterProcess ? updaterProcess->Out() + updaterProcess->Err() : ""; }

    void Screenshot(unsigned long window, const std::string& name) const
    {
        if (artefacts.empty())
            return;
        std::ostringstream command;
        // A window that goes away during the capture must end the command, not hang it.
        command << "timeout 60 import -window 0x" << std::hex << window << " '" << artefacts << "/" << name
                << ".png'";
        EXPECT_EQ(std::system(command.str().c_str()), 0) << command.str();
    }

    // Waits until `condition` holds for the window's current pixels; returns the last capture.
    template <typename Condition>
    XSession::Pixels WaitForPixels(unsigned long window, Condition condition)
    {
        XSession::Pixels pixels;
        Eventually(
            [&]
            {
                pixels = display.Capture(window);
                return pixels.width > 0 && condition(pixels);
            },
            kTimeout);
        return pixels;
    }

    std::string MappedNames() const
    {
        std::string names = "\nmapped windows:";
        for (const auto& window : display.Mapped())
        {
            char id[32];
            snprintf(id, sizeof id, "0x%lx", window.id);
            names += " " + std::string(id) + " '" + window.name + "'";
        }
        return names;
    }

    bool EverMapped(const std::string& name) const
    {
        for (const auto& window : display.Mapped())
            if (window.name == name)
                return true;
        return false;
    }
};

TEST_F(UpdaterAppTest, UpdatesInstallsSilentlyAndRelaunchesTheProduct)
{
    std::promise<void> downloadGate;
    Serve("demo", InstallerScript(0), downloadGate.get_future().share());
    const std::string product = WriteProduct();
    Start({"--product-sku", "demo", "--server", server.Url(""), "--", product, "first arg", "2"});

    const unsigned long window = display.WaitForMapped("Auto Update", kTimeout);
    ASSERT_NE(window, 0u) << Output() << MappedNames();

    // 500 x 120 panel under a 46 pixel title bar with a 1 pixel border, centred on the screen.
    const XSession::Geometry geometry = display.GetGeometry(window);
    const XSession::Geometry screen = display.ScreenSize();
    EXPECT_EQ(geometry.width, 500 + 2 * kBorder);
    EXPECT_EQ(geometry.height, 120 + kTitleBar + 2 * kBorder);
    EXPECT_NEAR(geometry.x, (screen.width - geometry.width) / 2, 1);
    EXPECT_NEAR(geometry.y, (screen.height - geometry.height) / 2, 1);

    // Downloading (the server holds the installer back): status line and progress bar.
    XSession::Pixels downloading = WaitForPixels(
        window, [](const XSession::Pixels& p) { return PanelPixel(p, 250, 75) != kWindowBackground; });
    EXPECT_NE(PanelPixel(downloading, 250, 75), kWindowBackground);
    Screenshot(window, "downloading");
    downloadGate.set_value();

    // The silent installer holds the install phase until the test has looked at the window.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(home.File("installer-args")); }, kTimeout))
        << Output();

    XSession::Pixels pixels =
        WaitForPixels(window,
                      [](const XSession::Pixels& p)
                      {
                          return PanelPixel(p, 250, 75) != kWindowBackground;  // the progress bar is showing
                      });
    ASSERT_GT(pixels.width, 0);
    Screenshot(window, "installing");
    EXPECT_EQ(PanelPixel(pixels, 10, 110), kWindowBackground);
    const std::uint32_t titleBar = pixels.At(5, 5);
    EXPECT_NE(titleBar, kWindowBackground);
    EXPECT_EQ(titleBar & 0xFF, (titleBar >> 16) & 0xFF);  // flat grey
    EXPECT_NE(PanelPixel(pixels, 125, 80), 0u);

    home.Write("go", "");
    EXPECT_EQ(updaterProcess->Wait(kTimeout), 0) << Output();

    EXPECT_EQ(TempDir::Read(home.File("installer-args")), "/VERYSILENT\n/NORESTART\n");
    EXPECT_EQ(TempDir::Read(home.File("product-args")), "first arg\n2\n") << Output();
    EXPECT_FALSE(std::filesystem::exists(home.File("Downloads/Veltrix/setup.sh")));
}

TEST_F(UpdaterAppTest, AFailedInstallOffersItsButtonsAndQuitEndsWithoutRelaunch)
{
    Serve("demo", InstallerScript(1));
    const std::string product = WriteProduct();
    Start({"--product-sku", "demo", "--server", server.Url(""), "--", product, "arg"});

    const unsigned long window = display.WaitForMapped("Auto Update", kTimeout);
    ASSERT_NE(window, 0u) << Output();
    home.Write("go", "");

    // "Install failed.": the progress bar is gone and both buttons show.
    XSession::Pixels pixels = WaitForPixels(window,
                                            [](const XSession::Pixels& p)
                                            {
                                                return PanelPixel(p, 250, 75) == kWindowBackground &&
                                                       PanelPixel(p, 125, 80) != kWindowBackground &&
                                                       PanelPixel(p, 375, 80) != kWindowBackground;
                                            });
    ASSERT_EQ(PanelPixel(pixels, 250, 75), kWindowBackground) << Output();
    Screenshot(window, "install-failed");
    EXPECT_NE(PanelPixel(pixels, 125, 80), kWindowBackground);
    EXPECT_NE(PanelPixel(pixels, 375, 80), kWindowBackground);
    EXPECT_TRUE(updaterProcess->Running());

    std::ostringstream click;
    click << "xdotool mousemove --window " << window << " " << kBorder + 375 << " "
          << kBorder + kTitleBar + 80 << " click 1";
    ASSERT_EQ(std::system(click.str().c_str()), 0);

    EXPECT_EQ(updaterProcess->Wait(kTimeout), 0) << Output();
    EXPECT_EQ(TempDir::Read(home.File("installer-args")), "/VERYSILENT\n/NORESTART\n");
    EXPECT_FALSE(std::filesystem::exists(home.File("product-args")));
}

TEST_F(UpdaterAppTest, UpdateFailedStaysOnScreenBeforeTheUpdaterQuits)
{
    std::promise<void> downloadGate;
    Serve("demo", InstallerScript(0), downloadGate.get_future().share(), std::string(32, '0'));
    Start({"--product-sku", "demo", "--server", server.Url("")});
    const unsigned long window = display.WaitForMapped("Auto Update", kTimeout);
    ASSERT_NE(window, 0u) << Output();

    // The status line's band of the panel while "Downloading latest version..." shows.
    const auto statusLine = [](const XSession::Pixels& p)
    {
        std::vector<std::uint32_t> band;
        for (int y = 10; y < 50; ++y)
            for (int x = 0; x < 500; ++x)
                band.push_back(PanelPixel(p, x, y));
        return band;
    };
    const XSession::Pixels downloading = WaitForPixels(
        window, [](const XSession::Pixels& p) { return PanelPixel(p, 250, 75) != kWindowBackground; });
    ASSERT_GT(downloading.width, 0);
    const std::vector<std::uint32_t> downloadingLine = statusLine(downloading);

    // The download fails its checksum: the status line changes while the window is still there.
    downloadGate.set_value();
    XSession::Pixels failed;
    Eventually(
        [&]
        {
            failed = display.Capture(window);
            return (failed.width > 0 && statusLine(failed) != downloadingLine) || !updaterProcess->Running();
        },
        kTimeout);
    ASSERT_GT(failed.width, 0) << "the window went before showing the failure" << Output();
    ASSERT_NE(statusLine(failed), downloadingLine) << Output();
    // The text stays up: the screenshot is taken from the live window.
    EXPECT_TRUE(display.Viewable(window));
    Screenshot(window, "update-failed");

    // Then it quits by itself, as a failed update always did.
    EXPECT_EQ(updaterProcess->Wait(kTimeout), 0) << Output();
    EXPECT_FALSE(std::filesystem::exists(home.File("installer-args")));
}

TEST_F(UpdaterAppTest, ClosingTakesTheWindowAwayAtOnce)
{
    struct Case
    {
        const char* what;
        bool holdDownload;  // the server holds the installer's transfer back; else the installer runs on
    };
    // While the installer runs, the manager's shutdown waits for it (until the test lets it go):
    // the window must be gone before that. A stalled download leaves the window idle.
    const Case cases[] = {{"while the download is stalled", true}, {"while the installer runs", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        XSession session;  // only this case's windows
        std::filesystem::remove(home.File("installer-args"));
        std::filesystem::remove(home.File("go"));
        std::promise<void> downloadGate;
        Serve("demo", InstallerScript(0),
              c.holdDownload ? downloadGate.get_future().share() : std::shared_future<void>());
        Start({"--product-sku", "demo", "--server", server.Url("")});
        const unsigned long window = session.WaitForMapped("Auto Update", kTimeout);
        ASSERT_NE(window, 0u) << Output();
        if (c.holdDownload)
            WaitForPixels(window, [](const XSession::Pixels& p)
                          { return PanelPixel(p, 250, 75) != kWindowBackground; });
        else
            ASSERT_TRUE(
                Eventually([&] { return std::filesystem::exists(home.File("installer-args")); }, kTimeout))
                << Output();

        // The same request as the title bar's close button, without depending on pointer timing.
        session.RequestClose(window);
        // Well under the installer's own 90 s hold, which the shutdown would otherwise wait for.
        EXPECT_TRUE(Eventually([&] { return !session.Viewable(window); }, 30s)) << Output();
        if (!c.holdDownload)
        {
            EXPECT_TRUE(updaterProcess->Running()) << "the installer still holds the shutdown";
        }

        downloadGate.set_value();
        home.Write("go", "");
        EXPECT_EQ(updaterProcess->Wait(kTimeout), 0) << Output();
        EXPECT_FALSE(std::filesystem::exists(home.File("product-args")));
    }
}

TEST_F(UpdaterAppTest, RefusedStartsExitWithCodeOneAndMapNoWindow)
{
    Serve("demo", InstallerScript(0));
    // Another update of "demo" is running: it holds the lock the updater takes in this runtime folder.
    ScopedEnv runtime("XDG_RUNTIME_DIR", home.Path());
    const std::unique_ptr<platform::InstanceLock> otherUpdate =
        Veltrix::Updater::LockUpdateOf("demo", std::cerr);
    ASSERT_NE(otherUpdate, nullptr);
    ASSERT_EQ(otherUpdate->GetOutcome(), platform::InstanceLock::Outcome::Held);
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        const char* output;
    };
    const Case cases[] = {
        {"unknown product", {"--product-sku", "nosuch", "--server", server.Url("")}, ""},
        {"another update of the product running",
         {"--product-sku", "demo", "--server", server.Url("")},
         "Another update of demo is already running.\n"},
        {"no arguments", {}, "Usage: updater --product-sku SKU"},
        {"sku without value", {"--product-sku"}, "Usage: updater --product-sku SKU"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Start(c.args);
        EXPECT_EQ(updaterProcess->Wait(kTimeout), 1) << Output();
        EXPECT_NE(Output().find(c.output), std::string::npos) << Output();
    }
    display.Settle();
    for (const testcommon::RecordedRequest& request : server.Requests())
        EXPECT_EQ(request.target.find("/demo/"), std::string::npos) << "the refused update asked the server";
    EXPECT_FALSE(EverMapped("Auto Update"));
    EXPECT_FALSE(EverMapped("Log window"));
    EXPECT_FALSE(std::filesystem::exists(home.File("installer-args")));
}

}  // namespace
