// Downloads through tinyproxy, a real proxy: resumed over http and through a CONNECT tunnel, and
// a proxy that refuses leaves the partial file for the next attempt.
#include <gtest/gtest.h>

#include "DownloadTestFixture.h"
#include "common/ScopedEnv.h"
#include "common/ScriptedHttpServer.h"
#include "common/TempDir.h"
#include "common/TestPki.h"
#include "common/TinyProxy.h"
#include "download/DownloadResume.h"
#include "web/SSLContextInitializer.h"

using namespace Veltrix::UpdateManager;
using namespace downloadtest;
using testcommon::RecordedRequest;
using testcommon::ScriptedHttpServer;
using testcommon::TempDir;
using testcommon::TestPki;
using testcommon::TinyProxy;

namespace
{
// Length of the partial file each resumed request starts from; the Range header is expected to
// start kResumeThreshold bytes before it.
const size_t kOnDisk = 100000;

// One file served with range support over http and https; no proxy variable set at the start.
class DownloadProxyTest : public ::testing::Test
{
protected:
    // Calls TestPki::Get() before taking its Valid identity, which the https server below uses.
    // The constructor then clears the proxy variables through env, so only the ones a test sets
    // are in effect, and makes both servers answer with ServeRanges for the content.
    DownloadProxyTest() : identity((TestPki::Get(), TestPki::Get().Identity(TestPki::Kind::Valid)))
    {
        testcommon::UnsetProxyVariables(env);
        for (ScriptedHttpServer* server : {&plain, &secure})
            server->SetHandler([this](const RecordedRequest& r) { return ServeRanges(content, r); });
    }

    // Each test needs a running tinyproxy, so the whole fixture is skipped without it.
    void SetUp() override
    {
        if (!TinyProxy::Available())
            GTEST_SKIP() << "tinyproxy is not installed";
    }

    // A request that continues the partial file kOnDisk bytes long.
    DownloadRequest Resume(const std::string& url) const
    {
        // Builds a request that names the kOnDisk-byte partial file as the point to resume from,
        // with the content's MD5 and full size.
        DownloadRequest request;
        request.url = url;
        request.targetPath = dir.File("setup.exe");
        request.checksum = Md5Of(content);
        request.expectedSize = static_cast<int64_t>(content.size());
        request.resumeOffset = static_cast<int64_t>(kOnDisk);
        return request;
    }

    // 300000 bytes of the seed-7 pattern, served by both servers.
    const std::string content = Pattern(300000, 7);
    ScopedEnv env;
    testcommon::TlsIdentity identity;
    Poco::Veltrix::SSLContextInitializer tls;
    ScriptedHttpServer plain;
    ScriptedHttpServer secure{&identity};
    TempDir dir;
};
}  // namespace

TEST_F(DownloadProxyTest, ResumesThroughTheProxy)
{
    TinyProxy proxy;
    env.Set("http_proxy", proxy.Url());
    env.Set("https_proxy", proxy.Url());
    struct Case
    {
        const char* name;
        ScriptedHttpServer* server;
        std::string proxyLine;
    };
    const Case cases[] = {
        {"http", &plain, "GET " + plain.Url("/setup.exe") + " HTTP/1.1"},
        {"https", &secure, "CONNECT 127.0.0.1:" + std::to_string(secure.Port()) + " HTTP/1.1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Rewrites the partial file before each case, because the previous case completed it.
        dir.Write("setup.exe", content.substr(0, kOnDisk));
        BackgroundDownloader downloader;
        EXPECT_EQ(RunToEnd(downloader, Resume(c.server->Url("/setup.exe"))), DownloadState::Done)
            << proxy.Log();
        EXPECT_TRUE(TempDir::Read(dir.File("setup.exe")) == content);
        ASSERT_EQ(c.server->Requests().size(), 1u);
        EXPECT_EQ(c.server->Requests()[0].Header("Range"),
                  "bytes=" + std::to_string(kOnDisk - kResumeThreshold) + "-");
        ASSERT_FALSE(proxy.Requests().empty()) << proxy.Log();
        EXPECT_EQ(proxy.Requests().back(), c.proxyLine);
    }
}

// Three proxies that cannot carry the request: a closed port, one demanding basic credentials, and
// one that allows CONNECT only to port 443, which the https server does not use. Each must end
// Interrupted without touching the file or reaching the server; the same file then completes
// through a working proxy with one ranged request.
TEST_F(DownloadProxyTest, RefusingProxyLeavesTheDownloadResumable)
{
    TinyProxy onlyPort443("ConnectPort 443");
    TinyProxy needsCredentials("BasicAuth user secret");
    TinyProxy working;
    struct Case
    {
        const char* name;
        const char* variable;
        std::string proxy;
        ScriptedHttpServer* server;
    };
    const Case cases[] = {
        {"proxy not listening", "http_proxy", "http://127.0.0.1:" + std::to_string(testcommon::ClosedPort()),
         &plain},
        {"credentials missing", "http_proxy", needsCredentials.Url(), &plain},
        {"tunnel refused", "https_proxy", onlyPort443.Url(), &secure},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string partial = content.substr(0, kOnDisk);
        dir.Write("setup.exe", partial);
        // The servers live for the whole test, so request counts are compared to the count before
        // this case.
        const size_t before = c.server->Requests().size();
        ScopedEnv caseEnv;
        caseEnv.Set(c.variable, c.proxy);
        {
            BackgroundDownloader downloader;
            EXPECT_EQ(RunToEnd(downloader, Resume(c.server->Url("/setup.exe"))), DownloadState::Interrupted);
        }
        EXPECT_TRUE(TempDir::Read(dir.File("setup.exe")) == partial);
        EXPECT_EQ(c.server->Requests().size(), before);

        caseEnv.Set(c.variable, working.Url());
        BackgroundDownloader downloader;
        EXPECT_EQ(RunToEnd(downloader, Resume(c.server->Url("/setup.exe"))), DownloadState::Done)
            << working.Log();
        EXPECT_TRUE(TempDir::Read(dir.File("setup.exe")) == content);
        ASSERT_EQ(c.server->Requests().size(), before + 1);
        EXPECT_TRUE(c.server->Requests().back().HasHeader("Range"));
    }
}
