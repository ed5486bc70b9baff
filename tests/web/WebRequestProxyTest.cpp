// Requests through tinyproxy, a real proxy, chosen by the proxy environment variables.
#include <Poco/Base64Encoder.h>
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <memory>
#include <sstream>

#include "FetchResult.h"
#include "common/LogCapture.h"
#include "common/ScopedEnv.h"
#include "common/ScriptedHttpServer.h"
#include "common/TestPki.h"
#include "common/TinyProxy.h"
#include "web/SSLContextInitializer.h"
#include "web/WebRequest.h"

using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using testcommon::TestPki;
using testcommon::TinyProxy;
using Veltrix::UpdateManager::RequestStatus;
using Veltrix::UpdateManager::WebRequest;
using webtest::Fetch;
using webtest::Name;

namespace
{
std::string Base64(const std::string& text)
{
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder << text;
    encoder.close();
    return out.str();
}

// Starts with no proxy variable set; the CA is trusted before the first TLS set-up.
class ProxyTest : public ::testing::Test
{
protected:
    ProxyTest() : identity((TestPki::Get(), TestPki::Get().Identity(TestPki::Kind::Valid)))
    {
        testcommon::UnsetProxyVariables(env);
    }

    void SetUp() override
    {
        if (!TinyProxy::Available())
            GTEST_SKIP() << "tinyproxy is not installed";
    }

    // The proxy with credentials in its URL, as a user writes it.
    static std::string WithCredentials(const TinyProxy& proxy, const std::string& userInfo)
    {
        return "http://" + userInfo + "@127.0.0.1:" + std::to_string(proxy.Port());
    }

    ScopedEnv env;
    testcommon::TlsIdentity identity;
    Poco::Veltrix::SSLContextInitializer tls;
};
}  // namespace

TEST_F(ProxyTest, QueryGoesThroughTheProxy)
{
    TinyProxy proxy;
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Ok(R"({"products": []})"));
    env.Set("http_proxy", proxy.Url());
    env.Set("https_proxy", "http://127.0.0.1:1");  // for https only: never used here
    WebRequest request;
    boost::property_tree::ptree tree;
    EXPECT_TRUE(request.QueryJson(server.Url("/q?key=a%2Fb"), tree, {})) << proxy.Log();
    ASSERT_EQ(proxy.Requests().size(), 1u) << proxy.Log();
    EXPECT_EQ(proxy.Requests()[0], "GET " + server.Url("/q?key=a%2Fb") + " HTTP/1.1");
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].target, "/q?key=a%2Fb");
    EXPECT_TRUE(server.Requests()[0].HasHeader("Via"));  // added by the proxy
}

TEST_F(ProxyTest, HttpsGoesThroughATunnel)
{
    TinyProxy proxy;
    ScriptedHttpServer server(&identity);
    server.Push(ScriptedReply::Ok("one"));
    server.Push(ScriptedReply::Ok("two"));
    env.Set("https_proxy", proxy.Url());
    env.Set("http_proxy", "http://127.0.0.1:1");  // for http only: never used here
    WebRequest request;
    EXPECT_EQ(Fetch(request, server.Url("/a")).body, "one") << proxy.Log();
    EXPECT_EQ(Fetch(request, server.Url("/b")).body, "two") << proxy.Log();
    const std::vector<std::string> tunnels = proxy.Requests();
    ASSERT_FALSE(tunnels.empty()) << proxy.Log();
    for (const std::string& line : tunnels)
        EXPECT_EQ(line, "CONNECT 127.0.0.1:" + std::to_string(server.Port()) + " HTTP/1.1");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Requests()[0].requestLine, "GET /a HTTP/1.1");
    EXPECT_FALSE(server.Requests()[0].HasHeader("Via"));  // the proxy saw only encrypted bytes
}

TEST_F(ProxyTest, NoProxyBypassesTheProxyForEachHop)
{
    TinyProxy proxy;
    ScriptedHttpServer direct;
    direct.Push(ScriptedReply::Ok("direct"));
    direct.Push(ScriptedReply::Ok("after redirect"));
    ScriptedHttpServer proxied;
    // Through the proxy to 127.0.0.1, then redirected to "localhost", which no_proxy names.
    proxied.Push(ScriptedReply::Redirect(302, "http://localhost:" + std::to_string(direct.Port()) + "/next"));
    env.Set("http_proxy", proxy.Url());
    env.Set("no_proxy", "example.org, .localhost");

    WebRequest request;
    EXPECT_EQ(Fetch(request, "http://LocalHost:" + std::to_string(direct.Port()) + "/a").body, "direct");
    EXPECT_TRUE(proxy.Requests().empty()) << proxy.Log();

    EXPECT_EQ(Fetch(request, proxied.Url("/start")).body, "after redirect") << proxy.Log();
    ASSERT_EQ(proxy.Requests().size(), 1u) << proxy.Log();
    EXPECT_EQ(proxy.Requests()[0], "GET " + proxied.Url("/start") + " HTTP/1.1");
    ASSERT_EQ(direct.Requests().size(), 2u);
    EXPECT_FALSE(direct.Requests()[1].HasHeader("Via"));
    EXPECT_EQ(direct.Requests()[1].target, "/next");
}

TEST_F(ProxyTest, CredentialsReachTheProxyAndNoLogLine)
{
    // Written percent-encoded in the URL; the proxy's configuration takes only these characters.
    const std::string user = "proxy-user";
    const std::string password = "s3cr.t-pw";
    const std::string encoded = "s3cr%2Et%2Dpw";
    TinyProxy proxy("BasicAuth " + user + " " + password);
    ScriptedHttpServer plain;
    plain.SetHandler([](const testcommon::RecordedRequest&) { return ScriptedReply::Ok("plain"); });
    ScriptedHttpServer secure(&identity);
    secure.SetHandler([](const testcommon::RecordedRequest&) { return ScriptedReply::Ok("secure"); });

    testcommon::LogCapture log;
    WebRequest request;
    env.Set("http_proxy", WithCredentials(proxy, user + ":" + encoded));
    env.Set("https_proxy", WithCredentials(proxy, user + ":" + encoded));
    EXPECT_EQ(Fetch(request, plain.Url("/a")).body, "plain") << proxy.Log();
    EXPECT_EQ(Fetch(request, secure.Url("/b")).body, "secure") << proxy.Log();
    ASSERT_EQ(plain.Requests().size(), 1u);
    EXPECT_FALSE(plain.Requests()[0].HasHeader("Proxy-Authorization"));  // the proxy keeps it

    // Refused: a wrong password (which this proxy answers with 401), then a proxy that is not there.
    env.Set("http_proxy", WithCredentials(proxy, user + ":wrong%2Dsecret"));
    EXPECT_FALSE(Fetch(request, plain.Url("/c")).success);
    env.Set("https_proxy",
            "http://" + user + ":" + encoded + "@127.0.0.1:" + std::to_string(testcommon::ClosedPort()));
    EXPECT_EQ(Name(Fetch(request, secure.Url("/d")).status), Name(RequestStatus::ConnectionFailed));
    EXPECT_EQ(plain.Requests().size(), 1u);

    const std::string text = log.Text();
    EXPECT_NE(text.find("Through proxy 127.0.0.1:" + std::to_string(proxy.Port())), std::string::npos)
        << text;
    for (const std::string& secret : {password, encoded, std::string("wrong"), user,
                                      Base64(user + ":" + password), Base64(user + ":wrong-secret")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in:\n" << text;
}

TEST_F(ProxyTest, RefusalsEndTheRequestWithAClearError)
{
    TinyProxy onlyPort443("ConnectPort 443");
    TinyProxy needsCredentials("BasicAuth user secret");
    ScriptedHttpServer plain;
    plain.Push(ScriptedReply::Ok("must not arrive"));
    ScriptedHttpServer secure(&identity);
    secure.Push(ScriptedReply::Ok("must not arrive"));
    const std::string closed = "http://127.0.0.1:" + std::to_string(testcommon::ClosedPort());
    struct Case
    {
        const char* name;
        const char* variable;
        std::string proxy;
        std::string url;
        std::string error;  // in the error line, after the URL
    };
    const Case cases[] = {
        {"proxy not listening", "http_proxy", closed, plain.Url("/x"), "refused"},
        {"tunnel refused", "https_proxy", onlyPort443.Url(), secure.Url("/x"),
         "Cannot establish proxy connection"},
        {"credentials missing, http", "http_proxy", needsCredentials.Url(), plain.Url("/x"),
         "the proxy refused the request: 407"},
        {"credentials missing, https", "https_proxy", needsCredentials.Url(), secure.Url("/x"),
         "Cannot establish proxy connection"},
        {"unsupported proxy type", "https_proxy", "socks5://127.0.0.1:1080", secure.Url("/x"),
         "https_proxy names a proxy type that is not supported"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedEnv caseEnv;
        caseEnv.Set(c.variable, c.proxy);
        testcommon::LogCapture log;
        WebRequest request;
        const webtest::FetchResult result = Fetch(request, c.url);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(Name(result.status), Name(RequestStatus::ConnectionFailed));
        ASSERT_EQ(log.Count("web", "error", "Error connecting to " + c.url + ": "), 1u) << log.Text();
        EXPECT_EQ(log.Count("web", "error", c.error), 1u) << log.Text();
    }
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_TRUE(secure.Requests().empty());
}

TEST_F(ProxyTest, TunnelledServerIsCheckedAgainstItsOwnName)
{
    TinyProxy proxy;
    const testcommon::TlsIdentity otherHost = TestPki::Get().Identity(TestPki::Kind::OtherHost);
    ScriptedHttpServer good(&identity);
    good.Push(ScriptedReply::Ok("fine"));
    ScriptedHttpServer wrong(&otherHost);  // trusted CA, but names another address only
    env.Set("https_proxy", proxy.Url());
    testcommon::LogCapture log;
    WebRequest request;
    EXPECT_EQ(Fetch(request, good.Url("/x")).body, "fine") << proxy.Log();
    const webtest::FetchResult result = Fetch(request, wrong.Url("/x"));
    EXPECT_EQ(Name(result.status), Name(RequestStatus::ConnectionFailed));
    EXPECT_EQ(log.Count("web", "error", "Error connecting to " + wrong.Url("/x")), 1u) << log.Text();
    EXPECT_TRUE(wrong.Requests().empty());
    EXPECT_EQ(proxy.Requests().size(), 2u) << proxy.Log();  // both went through the tunnel
}
