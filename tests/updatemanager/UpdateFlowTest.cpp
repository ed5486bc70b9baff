// End-to-end runs of the status flow against the in-process product server, with stub installers.
#include <boost/filesystem.hpp>
#include <fstream>

#include "FlowHarness.h"

using namespace Veltrix::UpdateManager;
using umtest::FlowTest;

namespace
{
const std::string kDownloading = "Downloading latest version...";
const std::string kInstalling = "Install in progress...";
// What a stub writes when run with only the silent switches: one line per argument, then "--".
const std::vector<std::string> kSilentRun{"/VERYSILENT", "/NORESTART", "--"};

// A request without a Range header yields an empty string, so a full download shows as "".
std::vector<std::string> Ranges(const std::vector<testcommon::RecordedRequest>& requests)
{
    std::vector<std::string> ranges;
    for (const auto& request : requests)
        ranges.push_back(request.Header("Range"));
    return ranges;
}
}  // namespace

TEST_F(FlowTest, CleanUpdateInstallsSilentlyAndRemovesTheDownload)
{
    Publish();
    auto flow = MakeFlow();
    ASSERT_TRUE(flow->startUpdate());
    ASSERT_TRUE(RunFlow(*flow));

    EXPECT_EQ(view.messages, (std::vector<std::string>{kDownloading, kInstalling}));
    EXPECT_TRUE(flow->IsRelaunchOnExit());
    EXPECT_EQ(umtest::ReadLines(journal), kSilentRun);
    EXPECT_FALSE(boost::filesystem::exists(downloads + "/setup.sh"));
    EXPECT_FALSE(boost::filesystem::exists(downloads + "/setup.sh.confirm"));
    EXPECT_EQ(console.str(), "");
}

TEST_F(FlowTest, CutTransfersAreResumedFromThePartialFile)
{
    const std::string installer = Publish();
    // Three cuts after 40000 body bytes give four requests starting at 0, 7232 (40000 - 32768),
    // 14464 and 21696; the fourth is not cut and completes the file.
    server.CutNextTransfers(3, 40000);
    auto flow = MakeFlow();
    ASSERT_TRUE(flow->startUpdate());
    ASSERT_TRUE(RunFlow(*flow));

    EXPECT_TRUE(flow->IsRelaunchOnExit());
    // Each resume starts 32768 bytes before the end of what is on disk.
    EXPECT_EQ(Ranges(server.FileRequests("setup.sh")),
              (std::vector<std::string>{"", "bytes=7232-", "bytes=14464-", "bytes=21696-"}));
    EXPECT_EQ(umtest::ReadLines(journal), kSilentRun);
}

TEST_F(FlowTest, SixthCutEndsInUpdateFailed)
{
    Publish();
    // Six cuts in a row exhaust the retries: the flow stops at a retry count of 6 after the sixth
    // request and never runs the installer.
    server.CutNextTransfers(6, 40000);
    auto flow = MakeFlow();
    ASSERT_TRUE(flow->startUpdate());
    ASSERT_TRUE(RunFlow(*flow));

    EXPECT_EQ(flow->GetRetryCount(), 6);
    EXPECT_EQ(server.FileRequests("setup.sh").size(), 6u);
    EXPECT_EQ(view.messages.back(), "Update failed.");
    EXPECT_FALSE(flow->IsRelaunchOnExit());
    EXPECT_FALSE(boost::filesystem::exists(journal));
}

TEST_F(FlowTest, WrongChecksumEndsInUpdateFailedAndRunsNothing)
{
    // A checksum of 32 zeros does not match the served content's MD5, so verification fails before
    // any install.
    Publish(0, std::string(32, '0'));
    auto flow = MakeFlow();
    ASSERT_TRUE(flow->startUpdate());
    ASSERT_TRUE(RunFlow(*flow));

    EXPECT_EQ(view.messages, (std::vector<std::string>{kDownloading, "Update failed."}));
    EXPECT_FALSE(flow->IsRelaunchOnExit());
    EXPECT_FALSE(boost::filesystem::exists(journal));
}

TEST_F(FlowTest, FailedInstallOffersToLaunchTheInstallerWithItsOwnInterface)
{
    // The stub exits with 1, so the silent install fails and the flow stays open showing one
    // button instead of quitting.
    Publish(1);
    auto flow = MakeFlow();
    ASSERT_TRUE(flow->startUpdate());
    ASSERT_TRUE(RunFlow(*flow));

    EXPECT_FALSE(view.quit);
    EXPECT_EQ(view.buttonsShown, 1);
    EXPECT_EQ(view.messages.back(), "Install failed.");
    EXPECT_EQ(umtest::ReadLines(journal), kSilentRun);

    // The click drops the window's on-top state before the installer runs again.
    flow->launchInstallerClicked();
    EXPECT_TRUE(view.notOnTop);
    ASSERT_TRUE(RunFlow(*flow, 2));
    // The second run has no silent switches; it fails again and the buttons come back.
    EXPECT_EQ(umtest::ReadLines(journal),
              (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--", "--"}));
    EXPECT_EQ(view.messages.back(), "Install failed.");
    EXPECT_FALSE(flow->IsRelaunchOnExit());
}

TEST_F(FlowTest, UnknownProductDoesNotStart)
{
    Publish();
    auto flow = MakeFlow("OTHER");
    EXPECT_FALSE(flow->startUpdate());
    EXPECT_TRUE(server.FileRequests("setup.sh").empty());
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(FlowTest, CompleteFileFromAnEarlierRunIsDownloadedAgain)
{
    const std::string installer = Publish();
    boost::filesystem::create_directories(downloads);
    // A complete file with a confirm file naming its size and an empty checksum is still fetched
    // again in full: the only request has no Range header.
    std::ofstream(downloads + "/setup.sh", std::ios::binary) << installer;
    std::ofstream(downloads + "/setup.sh.confirm")
        << "{\"size\": \"" << installer.size() << "\", \"checksum\": \"\", \"extension\": \".sh\"}";

    auto flow = MakeFlow();
    ASSERT_TRUE(flow->startUpdate());
    ASSERT_TRUE(RunFlow(*flow));

    EXPECT_TRUE(flow->IsRelaunchOnExit());
    EXPECT_EQ(Ranges(server.FileRequests("setup.sh")), (std::vector<std::string>{""}));
}
