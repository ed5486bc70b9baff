// The manager on its own, driven the way the window's timer drives it.
#include <boost/filesystem.hpp>
#include <fstream>

#include "FlowHarness.h"
#include "SeedRecord.h"
#include "common/LogCapture.h"

using namespace Veltrix;
using namespace Veltrix::UpdateManager;
using umtest::FlowTest;

namespace
{
// Builds the seed record for the sku with the "soft" half of the key and sets its prefs path,
// empty by default, where component install hashes are read from.
ProductRecord Seed(const std::string& sku, const std::string& prefsPath = "")
{
    ProductRecord record = SeedRecord(ProductKey(sku, "soft"));
    record.prefsPath = prefsPath;
    return record;
}

using Manager = Veltrix::UpdateManager::UpdateManager;

// Goes through GetProduct each time, so a polling condition sees the status as it changes.
ProductStatus StatusOf(Manager& manager, const std::string& sku)
{
    return manager.GetProduct(ProductKey(sku, "soft")).installer.status;
}

// Every event of the four channels, as one journal of short texts; a ProductChangedEvent is
// written with the status the product has when it arrives. Repeats in a row are kept once
// (running progress and a finished install are announced on every step).
struct EventJournal : IEventListener<ProductListChangedEvent>,
                      IEventListener<ProductChangedEvent>,
                      IEventListener<DownloadProgressEvent>,
                      IEventListener<InstallFinishedEvent>
{
    void OnEvent(const ProductListChangedEvent&) override { Add("list"); }
    // The status is looked up through manager when the event arrives rather than carried by it, so
    // manager must be set before any event fires.
    void OnEvent(const ProductChangedEvent& e) override
    {
        Add("changed " + e.key.key + " " + StatusName(manager->GetProduct(e.key).installer.status));
    }
    void OnEvent(const DownloadProgressEvent& e) override
    {
        // finished is tested before interrupted, so an event with both flags is logged as
        // finished; progress is cut to an int, so 100.0 logs as 100.
        if (e.finished)
            Add("progress finished " + std::to_string(static_cast<int>(e.progress)));
        else if (e.interrupted)
            Add("progress interrupted");
        else
            Add("progress");
    }
    void OnEvent(const InstallFinishedEvent& e) override
    {
        Add(std::string("install finished ") + (e.success ? "success" : "failure") +
            (e.uninstall ? " uninstall" : ""));
    }
    // Only consecutive repeats are dropped: "progress", "list", "progress" keeps all three
    // entries.
    void Add(const std::string& text)
    {
        if (entries.empty() || entries.back() != text)
            entries.push_back(text);
    }
    Manager* manager = nullptr;
    std::vector<std::string> entries;
};
}  // namespace

// Lookup needs both the sku and the second half of the key to match; the test pins the exact
// out_of_range message.
TEST_F(FlowTest, GetProductNeedsBothHalvesOfTheKey)
{
    Publish();
    auto manager = MakeManager();
    manager->AddProduct(Seed(kSku));
    EXPECT_NO_THROW(manager->GetProduct(ProductKey(kSku, "soft")));
    try
    {
        manager->GetProduct(ProductKey(kSku, "firmware"));
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& error)
    {
        EXPECT_STREQ(error.what(), "invalid map<K, T> key");
    }
}

TEST_F(FlowTest, PartialFileFromAnEarlierRunIsResumedFromDisk)
{
    const std::string installer = Publish();
    boost::filesystem::create_directories(downloads);
    // 100000 bytes on disk make the added product start DownloadPaused with 100000 downloaded; the
    // resume asks from 100000 - 32768 = 67232, and the result must equal the installer byte for
    // byte, so the overlap is written over, not appended.
    std::ofstream(downloads + "/setup.sh", std::ios::binary) << installer.substr(0, 100000);

    testcommon::LogCapture log;
    auto manager = MakeManager();
    manager->AddProduct(Seed(kSku));
    const ProductKey key(kSku, "soft");
    EXPECT_EQ(StatusOf(*manager, kSku), ProductStatus::DownloadPaused);
    EXPECT_EQ(manager->GetProduct(key).installer.downloadedBytes, 100000);

    ASSERT_TRUE(manager->LaunchDownload(key, DownloadFlags::None));
    ASSERT_TRUE(Await([&] { return StatusOf(*manager, kSku) != ProductStatus::DownloadInProgress; },
                      [&] { manager->Update(); }));

    EXPECT_EQ(StatusOf(*manager, kSku), ProductStatus::InstallerAvailable);
    const auto requests = server.FileRequests("setup.sh");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=67232-");
    EXPECT_EQ(testcommon::TempDir::Read(downloads + "/setup.sh"), installer);
    EXPECT_TRUE(boost::filesystem::exists(downloads + "/setup.sh.confirm"));

    // A complete, confirmed installer is not downloaded again without Restart.
    EXPECT_FALSE(manager->LaunchDownload(key, DownloadFlags::None));

    // Every change went through the one status setter, which logs it once.
    const std::string prefix = std::string("Status of soft/") + kSku + ": ";
    // The first change starts from "error", the status a product has before the partial file is
    // found.
    for (const char* change : {"error -> download paused", "download paused -> download in progress",
                               "download in progress -> installer available"})
        EXPECT_EQ(log.Count("update_manager", "debug", prefix + change), 1u) << change << "\n" << log.Text();
}

TEST_F(FlowTest, EventsOfACleanUpdateArriveInOrder)
{
    Publish();
    auto manager = MakeManager();
    EventJournal journalOfEvents;
    journalOfEvents.manager = manager.get();
    // EventJournal derives from four listener bases, so each pointer is cast to pick one base and
    // the matching AddListener overload.
    manager->AddListener(static_cast<IEventListener<ProductListChangedEvent>*>(&journalOfEvents));
    manager->AddListener(static_cast<IEventListener<ProductChangedEvent>*>(&journalOfEvents));
    manager->AddListener(static_cast<IEventListener<DownloadProgressEvent>*>(&journalOfEvents));
    manager->AddListener(static_cast<IEventListener<InstallFinishedEvent>*>(&journalOfEvents));
    const ProductKey key(kSku, "soft");

    manager->AddProduct(Seed(kSku));
    ASSERT_TRUE(manager->LaunchDownload(key, DownloadFlags::Restart));
    ASSERT_TRUE(Await([&] { return StatusOf(*manager, kSku) == ProductStatus::InstallerAvailable; },
                      [&] { manager->Update(); }));
    ASSERT_TRUE(manager->LaunchInstaller(key, true, "", ""));
    ASSERT_TRUE(Await(
        [&]
        {
            // rfind at position 0 matches only at the start, so this waits for an entry beginning
            // with "install finished".
            return !journalOfEvents.entries.empty() &&
                   journalOfEvents.entries.back().rfind("install finished", 0) == 0;
        },
        [&]
        {
            manager->Update();
            manager->ProcessInstallResults();
        }));

    // A product installed at "0.0" is never up to date afterwards, so the run counts as failed.
    const std::vector<std::string> expected{"changed PRODUCT-1 update needed",  // first evaluation
                                            "list",
                                            "progress",
                                            "progress finished 100",
                                            "changed PRODUCT-1 installer available",
                                            "changed PRODUCT-1 install in progress",
                                            "changed PRODUCT-1 install complete",
                                            "list",  // the rescan after the run
                                            "install finished failure"};
    // When "progress" is missing it goes in at index 2, after the first evaluation and the list
    // event, where a running step would have logged it.
    std::vector<std::string> seen = journalOfEvents.entries;
    // The download may finish before a step sees it running.
    if (std::find(seen.begin(), seen.end(), "progress") == seen.end())
        seen.insert(seen.begin() + 2, "progress");
    EXPECT_EQ(seen, expected);
}

TEST_F(FlowTest, ComponentsAreDownloadedConfirmedAndInstalledOneByOne)
{
    const std::string prefs = dir.File("prefs");
    const std::string journalA = dir.File("a-runs.txt");
    const std::string journalC = dir.File("c-runs.txt");
    server.AddProduct(kSku, "1.2.3", "full.sh", umtest::StubInstaller(journal, 0, 100), "",
                      {{"a.sh", umtest::StubInstaller(journalA, 0, 50000), "hash-a2", "kind_a"},
                       {"b.sh", umtest::StubInstaller(dir.File("b-runs.txt"), 0, 100), "hash-b1", "kind_b"},
                       {"c.sh", umtest::StubInstaller(journalC, 0, 40000), "hash-c2", "kind_c"}});
    // Component b is installed at its latest hash already; a and c are older.
    boost::filesystem::create_directories(prefs + "/Install");
    // The carriage returns inside this stored hash are stripped when it is read, giving "hash-a1".
    std::ofstream(prefs + "/Install/kind_a.info") << "hash-\ra1\r";
    std::ofstream(prefs + "/Install/kind_b.info") << "hash-b1";
    std::ofstream(prefs + "/Install/kind_c.info") << "hash-c1";

    auto manager = MakeManager();
    const ProductKey key(kSku, "soft");
    manager->AddProduct(Seed(kSku, prefs));
    Installer& installer = manager->GetProduct(key).installer;
    ASSERT_EQ(installer.components.size(), 3u);
    EXPECT_EQ(installer.components[0].installedVersion, "hash-a1");  // carriage return removed
    EXPECT_EQ(installer.components[1].status, ProductStatus::UpToDate);

    installer.silent = true;  // component-wise only for silent installs
    ASSERT_TRUE(manager->LaunchDownload(key, DownloadFlags::None));
    ASSERT_TRUE(Await([&] { return StatusOf(*manager, kSku) == ProductStatus::InstallerAvailable; },
                      [&] { manager->Update(); }));
    EXPECT_TRUE(boost::filesystem::exists(downloads + "/a.sh.confirm"));
    EXPECT_TRUE(boost::filesystem::exists(downloads + "/c.sh.confirm"));
    // Only outdated components are fetched: b, already at hash-b1, and the full installer are
    // never requested.
    EXPECT_TRUE(server.FileRequests("b.sh").empty());
    EXPECT_TRUE(server.FileRequests("full.sh").empty());

    // The extra argument reaches a's run only, c's run gets the silent switches alone, and the
    // full installer never runs; waiting for c's journal waits for the last component.
    ASSERT_TRUE(manager->LaunchInstaller(key, true, "--first-only", ""));
    ASSERT_TRUE(Await([&] { return boost::filesystem::exists(journalC); },
                      [&]
                      {
                          manager->Update();
                          manager->ProcessInstallResults();
                      }));
    EXPECT_EQ(umtest::ReadLines(journalA),
              (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--first-only", "--"}));
    EXPECT_EQ(umtest::ReadLines(journalC), (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--"}));
    EXPECT_FALSE(boost::filesystem::exists(journal));
}

TEST_F(FlowTest, UnwritableConfirmFileLeavesAPausedDownload)
{
    Publish();
    // A dangling link in the confirm file's place makes writing it fail.
    boost::filesystem::create_directories(downloads);
    // The failed write leaves the download paused rather than available or in error, logged once,
    // and a further Update does not change it.
    boost::filesystem::create_symlink(dir.File("no-such-folder/x"), downloads + "/setup.sh.confirm");
    testcommon::LogCapture log;
    auto manager = MakeManager();
    const ProductKey key(kSku, "soft");
    manager->AddProduct(Seed(kSku));
    ASSERT_TRUE(manager->LaunchDownload(key, DownloadFlags::None));
    ASSERT_TRUE(Await([&] { return StatusOf(*manager, kSku) != ProductStatus::DownloadInProgress; },
                      [&] { manager->Update(); }));

    EXPECT_EQ(StatusOf(*manager, kSku), ProductStatus::DownloadPaused);
    EXPECT_EQ(log.Count("update_manager", "error", "Could not write the confirm file for PRODUCT-1"), 1u)
        << log.Text();
    manager->Update();
    EXPECT_EQ(StatusOf(*manager, kSku), ProductStatus::DownloadPaused);
}

TEST_F(FlowTest, DownloadPathJoinsTheFolderOnce)
{
    auto manager = MakeManager();
    struct Case
    {
        std::string folder;
        std::string url;
        std::string expected;
    };
    // A trailing slash is not doubled; "C:" with a bare name joins without a separator; an empty
    // folder gives an empty path; a URL ending in ".." gives no usable name, so "soft_A" becomes
    // the file name.
    const Case cases[] = {
        {"/dl", "http://h/x/setup.exe", "/dl/setup.exe"},
        {"/dl/", "http://h/x/setup.exe", "/dl/setup.exe"},
        {"C:", "setup.exe", "C:setup.exe"},
        // No download folder: no path at all, never a file in the current folder.
        {"", "http://h/x/setup.exe?v=2", ""},
        {"/dl", "http://h/x/..", "/dl/soft_A"},
    };
    for (const Case& c : cases)
    {
        manager->SetDownloadFolder(c.folder);
        EXPECT_EQ(manager->DownloadPath(c.url, "soft_A").string(), c.expected) << c.folder << " " << c.url;
    }
}
