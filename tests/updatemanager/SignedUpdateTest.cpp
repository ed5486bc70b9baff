// Signed releases through the whole update: `updater-cli update` copied beside a
// trusted-keys.pub, so that it trusts the keys of each case, against the product server.
#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem.hpp>
#include <fstream>

#include "FlowHarness.h"
#include "common/LogCapture.h"
#include "common/RunProcess.h"
#include "common/TestSigner.h"
#include "download/TrustedKeys.h"

using namespace Veltrix::UpdateManager;
using testcommon::TempDir;
using testcommon::TestSigner;
using umtest::FlowTest;

namespace fs = boost::filesystem;

namespace
{
// The version each signed case publishes; the refusal cases sign for other versions or products
// against it, and the log texts they expect name it.
const char* const kVersion = "2.0";

// Each run starts a copy of the CLI in a temporary bin folder, so the trusted-keys.pub written
// beside it, or removed, decides which keys that run trusts.
class SignedUpdateTest : public FlowTest
{
protected:
    // The bin folder must exist before the copy, and the copy needs owner execute permission
    // before RunProcess can start it.
    SignedUpdateTest()
    {
        fs::create_directories(dir.File("bin"));
        fs::copy_file(testcommon::CliPath(), cli);
        fs::permissions(cli, fs::owner_all);
    }

    // One update in a fresh home against `caseServer`, the program trusting `trustedKeys`
    // (no trusted-keys.pub when empty). The log goes to `log`.
    testcommon::ProcessResult RunUpdate(const umtest::ProductServer& caseServer,
                                        const std::string& trustedKeys, const std::string& home)
    {
        // An empty list removes the file to test the keyless path; otherwise it is written over,
        // since every case shares one bin folder and would otherwise see an earlier case's keys.
        if (trustedKeys.empty())
            fs::remove(dir.File("bin/trusted-keys.pub"));
        else
            dir.Write("bin/trusted-keys.pub", trustedKeys);
        fs::create_directories(home);
        // HOME and XDG_CONFIG_HOME point into the case's own home, so the download lands under
        // home/Downloads/Veltrix and no settings carry over from an earlier case; UPDATER_LOG
        // sends the log to the file that Log() reads.
        return testcommon::RunProcess(cli,
                                      {"update", "--product-sku", kSku, "--server", caseServer.BaseUrl()},
                                      {{"HOME", home},
                                       {"XDG_CONFIG_HOME", home + "/config"},
                                       {"UPDATER_LOG", log},
                                       {"UPDATER_LOG_LEVEL", std::nullopt},
                                       {"XDG_RUNTIME_DIR", std::nullopt},
                                       {"XDG_CACHE_HOME", std::nullopt}});
    }

    std::string Log() const { return TempDir::Read(log); }

    // These members are initialised after the FlowTest base, so dir and journal are ready here;
    // installer is a stub that exits 0 and writes to journal, so journal existing afterwards means
    // it ran.
    const std::string cli = dir.File("bin/updater-cli");
    const std::string log = dir.File("updater.log");
    const std::string installer = umtest::StubInstaller(journal, 0, kInstallerSize);
    // The cases that trust only signer use other to produce a signature by an unknown key, so the
    // two key ids must differ.
    const TestSigner signer;
    const TestSigner other;
};
}  // namespace

// Each refusal must end with exit code 3, run nothing, delete the downloaded file and fetch it
// exactly once, so a refused file is never resumed or retried.
TEST_F(SignedUpdateTest, EveryRefusalFailsTheUpdateAndRunsNothing)
{
    // Four bytes at offset 20 are overwritten; AddProduct gets no checksum, so the server
    // advertises the MD5 of this tampered content and only the signature can catch the change.
    std::string tamperedPrefix = installer;
    tamperedPrefix.replace(20, 4, "evil");
    const std::string good = signer.SignRelease(installer, kSku, kVersion);
    const std::string trusted = signer.PublicKeyFile();
    struct Case
    {
        const char* what;
        std::string served;
        std::string signature;
        std::string trustedKeys;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"unsigned", installer, "", trusted, {": no signature"}},
        {"unknown key",
         installer,
         other.SignRelease(installer, kSku, kVersion),
         trusted,
         {": unknown key id " + other.KeyId()}},
        {"tampered file with a matching MD5", tamperedPrefix, good, trusted, {": bad signature"}},
        {"signed for another version",
         installer,
         signer.SignRelease(installer, kSku, "1.9"),
         trusted,
         {": signed for product PRODUCT-1 version 1.9"}},
        {"signed for another product",
         installer,
         signer.SignRelease(installer, "PRODUCT-2", kVersion),
         trusted,
         {": signed for product PRODUCT-2 version 2.0"}},
        {"malformed signature text",
         installer,
         "untrusted comment: x\nnot a signature\n",
         trusted,
         {": malformed signature: "}},
        {"malformed line in trusted-keys.pub",
         installer,
         good,
         other.PublicKeyFile() + signer.PublicKeyLine().substr(0, 40) + "\n",
         {"trusted-keys.pub, line 3: not a public key", ": unknown key id " + signer.KeyId()}},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh server per case keeps FileRequests counting this case only; removing the log and
        // using a new home keep earlier cases' output and downloads out of the checks.
        umtest::ProductServer caseServer;
        caseServer.AddProduct(kSku, kVersion, "setup.sh", c.served);
        caseServer.SetSignature("setup.sh", c.signature);
        fs::remove(log);
        const std::string home = dir.File("home" + std::to_string(index++));
        const testcommon::ProcessResult result = RunUpdate(caseServer, c.trustedKeys, home);

        EXPECT_EQ(result.exitCode, 3) << result.err;
        EXPECT_TRUE(boost::algorithm::ends_with(result.err, "Update failed.\n")) << result.err;
        EXPECT_FALSE(fs::exists(journal)) << "the installer ran";
        EXPECT_FALSE(fs::exists(home + "/Downloads/Veltrix/setup.sh")) << "the refused file was kept";
        for (const std::string& text : c.logged)
            EXPECT_NE(Log().find(text), std::string::npos) << text << "\n" << Log();
        EXPECT_EQ(caseServer.FileRequests("setup.sh").size(), 1u);
    }
}

// The trusted file joins both public key files, so a release signed by either key installs;
// journal is removed first so that ReadLines sees only this run.
TEST_F(SignedUpdateTest, EitherOfTwoTrustedKeysSignsAnInstallableRelease)
{
    const TestSigner* signers[] = {&signer, &other};
    int index = 0;
    for (const TestSigner* by : signers)
    {
        SCOPED_TRACE(by->KeyId());
        fs::remove(journal);
        umtest::ProductServer caseServer;
        caseServer.AddProduct(kSku, kVersion, "setup.sh", installer);
        caseServer.SetSignature("setup.sh", by->SignRelease(installer, kSku, kVersion));
        const testcommon::ProcessResult result =
            RunUpdate(caseServer, signer.PublicKeyFile() + other.PublicKeyFile(),
                      dir.File("home" + std::to_string(index++)));
        EXPECT_EQ(result.exitCode, 0) << result.err << Log();
        EXPECT_EQ(umtest::ReadLines(journal), (std::vector<std::string>{"/VERYSILENT", "/NORESTART", "--"}));
    }
}

TEST_F(SignedUpdateTest, CutTransfersAreResumedAndTheWholeFileVerified)
{
    int index = 0;
    for (const bool forThisRelease : {true, false})
    {
        SCOPED_TRACE(forThisRelease ? "signed for this release" : "signed for another version");
        fs::remove(journal);
        umtest::ProductServer caseServer;
        caseServer.AddProduct(kSku, kVersion, "setup.sh", installer);
        caseServer.SetSignature("setup.sh",
                                signer.SignRelease(installer, kSku, forThisRelease ? kVersion : "1.0"));
        // Two cuts after 60000 body bytes give three requests, each resume starting 32768 bytes
        // before what is on disk: 60000 - 32768 = 27232, then 27232 + 60000 - 32768 = 54464; the
        // third transfer is not cut and completes the file.
        caseServer.CutNextTransfers(2, 60000);
        const std::string home = dir.File("home" + std::to_string(index++));
        const testcommon::ProcessResult result = RunUpdate(caseServer, signer.PublicKeyFile(), home);

        const auto requests = caseServer.FileRequests("setup.sh");
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[1].Header("Range"), "bytes=27232-");
        EXPECT_EQ(requests[2].Header("Range"), "bytes=54464-");
        // The signature is checked on the whole reassembled file, so the mismatched version fails
        // with exit 3 only after a complete transfer; both cases delete the download afterwards.
        EXPECT_EQ(result.exitCode, forThisRelease ? 0 : 3) << result.err << Log();
        EXPECT_EQ(fs::exists(journal), forThisRelease);
        EXPECT_EQ(fs::exists(home + "/Downloads/Veltrix/setup.sh"), false);
    }
}

// One run needs no fresh server, so the fixture's own is used; searching again from one past the
// first match must find nothing, so the warning is logged exactly once.
TEST_F(SignedUpdateTest, WithoutTrustedKeysUpdatesAsBeforeAndWarnsOnce)
{
    server.AddProduct(kSku, kVersion, "setup.sh", installer);
    const testcommon::ProcessResult result = RunUpdate(server, "", dir.File("home"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(journal));
    const std::string text = Log();
    const std::string warning = "No trusted signing key: updates are not signature-checked";
    ASSERT_NE(text.find(warning), std::string::npos) << text;
    EXPECT_EQ(text.find(warning, text.find(warning) + 1), std::string::npos) << text;
}

namespace
{
// Trusts `keys` in this process for the test's lifetime.
class ScopedTrustedKeys
{
public:
    // saved copies the keys of the process-wide TrustedKeys instance before Replace runs, and the
    // destructor puts them back, so in-process managers trust the given keys only while the object
    // lives.
    explicit ScopedTrustedKeys(std::vector<MinisignPublicKey> keys) : saved(TrustedKeys::Instance()->Keys())
    {
        TrustedKeys::Instance()->Replace(std::move(keys));
    }
    ~ScopedTrustedKeys() { TrustedKeys::Instance()->Replace(saved); }

private:
    std::vector<MinisignPublicKey> saved;
};
}  // namespace

// The mismatched version runs first; its refusal removes the partial file, so each iteration
// writes a fresh half, and before is taken because the shared server's request list grows across
// iterations.
TEST_F(FlowTest, ADownloadResumedByANewManagerIsVerified)
{
    const TestSigner signer;
    const std::string installer = Publish();
    const ScopedTrustedKeys trust({*MinisignPublicKey::FromBase64(signer.PublicKeyLine())});
    const ProductKey key(kSku, "soft");
    ProductRecord record(key);
    record.name = kSku;
    record.version = "0.0";

    for (const bool forThisRelease : {false, true})
    {
        SCOPED_TRACE(forThisRelease ? "signed for this release" : "signed for another version");
        // An earlier run left half of the installer behind.
        fs::create_directories(downloads);
        // Half of the installer on disk makes a new manager find the product DownloadPaused; the
        // single resume then asks from 32768 bytes before that half, and the bytes from the
        // earlier run are verified with the rest.
        std::ofstream(downloads + "/setup.sh", std::ios::binary) << installer.substr(0, kInstallerSize / 2);
        server.SetSignature("setup.sh",
                            signer.SignRelease(installer, kSku, forThisRelease ? "1.2.3" : "1.2.2"));
        const size_t before = server.FileRequests("setup.sh").size();

        auto manager = MakeManager();
        manager->AddProduct(record);
        Installer& product = manager->GetProduct(key).installer;
        ASSERT_EQ(product.status, ProductStatus::DownloadPaused);
        ASSERT_TRUE(manager->LaunchDownload(key, DownloadFlags::None));
        ASSERT_TRUE(Await([&] { return product.status != ProductStatus::DownloadInProgress; },
                          [&] { manager->Update(); }));

        const auto requests = server.FileRequests("setup.sh");
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().Header("Range"),
                  "bytes=" + std::to_string(kInstallerSize / 2 - 32768) + "-");
        // A signature for 1.2.2 turns the finished download into DownloadError and removes both
        // the file and its confirm file; one for 1.2.3 leaves both with InstallerAvailable.
        EXPECT_EQ(product.status,
                  forThisRelease ? ProductStatus::InstallerAvailable : ProductStatus::DownloadError);
        EXPECT_EQ(fs::exists(downloads + "/setup.sh.confirm"), forThisRelease);
        EXPECT_EQ(fs::exists(downloads + "/setup.sh"), forThisRelease);
    }
}

TEST_F(FlowTest, AComponentCarryingAnotherComponentsSignatureIsRefused)
{
    const TestSigner signer;
    const std::string a = umtest::StubInstaller(dir.File("a-runs.txt"), 0, 50000);
    const std::string c = umtest::StubInstaller(dir.File("c-runs.txt"), 0, 40000);
    // b's published hash equals the one in kind_b.info, so b is up to date and only a and c are
    // fetched and checked.
    server.AddProduct(kSku, "1.2.3", "full.sh", umtest::StubInstaller(journal, 0, 100), "",
                      {{"a.sh", a, "hash-a2", "kind_a"},
                       {"b.sh", umtest::StubInstaller(dir.File("b-runs.txt"), 0, 100), "hash-b1", "kind_b"},
                       {"c.sh", c, "hash-c2", "kind_c"}});
    server.SetSignature("a.sh", signer.SignRelease(a, kSku, "1.2.3"));
    // c.sh carries a signature over a's content with the right product and version, so key and
    // metadata match and only the content check fails.
    server.SetSignature("c.sh", signer.SignRelease(a, kSku, "1.2.3"));
    const ScopedTrustedKeys trust({*MinisignPublicKey::FromBase64(signer.PublicKeyLine())});
    testcommon::LogCapture log;
    const std::string prefs = dir.File("prefs");
    fs::create_directories(prefs + "/Install");
    std::ofstream(prefs + "/Install/kind_a.info") << "hash-a1";
    std::ofstream(prefs + "/Install/kind_b.info") << "hash-b1";  // b is up to date
    std::ofstream(prefs + "/Install/kind_c.info") << "hash-c1";

    auto manager = MakeManager();
    const ProductKey key(kSku, "soft");
    ProductRecord record(key);
    record.name = kSku;
    record.version = "0.0";
    record.prefsPath = prefs;
    manager->AddProduct(record);
    Installer& installer = manager->GetProduct(key).installer;
    installer.silent = true;  // component-wise only for silent installs
    ASSERT_TRUE(manager->LaunchDownload(key, DownloadFlags::None));
    ASSERT_TRUE(Await([&] { return installer.status != ProductStatus::DownloadInProgress; },
                      [&] { manager->Update(); }));

    EXPECT_EQ(installer.status, ProductStatus::DownloadError);
    EXPECT_EQ(
        log.Count("download", "error", "Signature check failed for " + downloads + "/c.sh: bad signature"),
        1u)
        << log.Text();
    // a's own signature is valid, so nothing is logged against it, yet the test expects no
    // a.sh.confirm once c is refused.
    EXPECT_EQ(log.Count("download", "error", "a.sh"), 0u) << log.Text();
    EXPECT_FALSE(fs::exists(downloads + "/c.sh"));
    EXPECT_FALSE(fs::exists(downloads + "/a.sh.confirm"));
}
