/*
 * Tests WebRequest over HTTPS against ScriptedHttpServer instances that present certificates from
 * TestPki: a valid one, an expired one, a self-signed one and one that names another host. The Tls
 * fixture builds the PKI, then a server identity, then an SSLContextInitializer, and every test
 * then fetches through webtest::Fetch. A test checks three things: the result status, what the
 * scripted server received or how often it was connected to, and the log lines a LogCapture counts
 * by channel, level and text. Together the tests pin down which certificates are accepted, when
 * one connection is reused, that a later initializer leaves the first set-up in force, and that no
 * redirect drops from HTTPS to HTTP.
 */
#include <Poco/Net/SSLManager.h>
#include <gtest/gtest.h>

#include "FetchResult.h"
#include "common/LogCapture.h"
#include "common/ScriptedHttpServer.h"
#include "common/TestPki.h"
#include "web/SSLContextInitializer.h"
#include "web/WebRequest.h"

using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using testcommon::TestPki;
using Veltrix::UpdateManager::RequestStatus;
using Veltrix::UpdateManager::WebRequest;
using webtest::Fetch;
using webtest::Name;

namespace
{
// The CA must be trusted (SSL_CERT_FILE) before the first initializer builds the context.
class Tls : public ::testing::Test
{
protected:
    // The comma expression calls TestPki::Get() first and discards its result, so the PKI exists
    // before Identity is asked for; identity is declared before tls, so it is built before the
    // initializer too.
    Tls() : identity((TestPki::Get(), TestPki::Get().Identity(TestPki::Kind::Valid))) {}

    testcommon::TlsIdentity identity;
    Poco::Veltrix::SSLContextInitializer tls;
};

// Text that a certificate rejection puts on the web channel at error level; the tests expect
// exactly one such line per rejected handshake.
const char* const kHandlerLine = "Certificate rejected: ";
}  // namespace

TEST_F(Tls, TrustedServerIsAcceptedAndSchemeCaseDoesNotMatter)
{
    ScriptedHttpServer server(&identity);
    server.Push(ScriptedReply::Ok("one"));
    server.Push(ScriptedReply::Ok("two"));
    WebRequest request;
    EXPECT_EQ(Fetch(request, server.Url("/a")).body, "one");
    // Same server and port with an upper-case scheme; this fetch must still be treated as HTTPS
    // and reuse the session opened for "/a".
    const std::string upper = "HTTPS://127.0.0.1:" + std::to_string(server.Port()) + "/b";
    const webtest::FetchResult second = Fetch(request, upper);
    EXPECT_EQ(Name(second.status), Name(RequestStatus::Complete));
    EXPECT_EQ(second.body, "two");
    EXPECT_EQ(server.Connections(), 1);  // one session for both paths
}

TEST_F(Tls, UntrustedCertificatesAreRejectedThroughTheHandler)
{
    // Each kind gets its own log capture, server and request inside the loop, so the counts below
    // are per certificate kind.
    for (TestPki::Kind kind : {TestPki::Kind::Expired, TestPki::Kind::SelfSigned})
    {
        SCOPED_TRACE(kind == TestPki::Kind::Expired ? "expired" : "self-signed");
        testcommon::LogCapture log;
        const testcommon::TlsIdentity bad = TestPki::Get().Identity(kind);
        ScriptedHttpServer server(&bad);
        server.Push(ScriptedReply::Ok("must not arrive"));
        WebRequest request;
        const webtest::FetchResult result = Fetch(request, server.Url("/x"));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(Name(result.status), Name(RequestStatus::ConnectionFailed));
        // One handler line plus one connect error per failed fetch; a second line would mean the
        // fetch was retried or reported twice.
        EXPECT_EQ(log.Count("web", "error", kHandlerLine), 1u) << log.Text();
        EXPECT_EQ(log.Count("web", "error", "Error connecting to " + server.Url("/x")), 1u) << log.Text();
        // The handshake fails before any request is sent, so the pushed reply is never taken.
        EXPECT_TRUE(server.Requests().empty());
    }
}

TEST_F(Tls, WrongHostNameIsRejected)
{
    // Loopback addresses and names are checked like any other.
    const testcommon::TlsIdentity otherHost = TestPki::Get().Identity(TestPki::Kind::OtherHost);
    // Built before the loop but used only at the end, to show that the same fixture accepts a
    // certificate that names the loopback host.
    ScriptedHttpServer good(&identity);
    ScriptedHttpServer wrong(&otherHost);  // trusted CA, but names another address only
    const std::string port = std::to_string(wrong.Port());
    // The same port is reached once by its IP address and once by the name "localhost"; both must
    // fail, because the certificate names neither.
    for (const std::string& url : {wrong.Url("/x"), "https://localhost:" + port + "/x"})
    {
        SCOPED_TRACE(url);
        // A reply is queued on each pass so that a wrongly accepted handshake would get an answer
        // and show up in Requests().
        wrong.Push(ScriptedReply::Ok("must not arrive"));
        testcommon::LogCapture log;
        WebRequest request;
        const webtest::FetchResult result = Fetch(request, url);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(Name(result.status), Name(RequestStatus::ConnectionFailed));
        EXPECT_EQ(log.Count("web", "error", "Error connecting to " + url), 1u) << log.Text();
    }
    EXPECT_TRUE(wrong.Requests().empty());

    // The same set-up accepts a certificate that names the loopback host.
    good.Push(ScriptedReply::Ok("fine"));
    WebRequest request;
    EXPECT_EQ(Fetch(request, good.Url("/x")).body, "fine");
}

// A plain TEST with no fixture: the PKI is set up here, and the first initializer lives only
// inside the block below.
TEST(TlsSetUp, LaterInitializersKeepTheFirstSetUp)
{
    TestPki::Get();
    {
        Poco::Veltrix::SSLContextInitializer first;
    }
    testcommon::LogCapture log;
    // Constructed after the first initializer is destroyed; it is expected to leave no set-up
    // trace on the init channel.
    Poco::Veltrix::SSLContextInitializer later;
    EXPECT_EQ(log.Count("init", "debug", ""), 0u) << log.Text();
    EXPECT_EQ(log.Count("init", "info", ""), 0u) << log.Text();

    // The first one is gone: its context and handlers must still be the ones in force.
    const testcommon::TlsIdentity selfSigned = TestPki::Get().Identity(TestPki::Kind::SelfSigned);
    const testcommon::TlsIdentity valid = TestPki::Get().Identity(TestPki::Kind::Valid);
    ScriptedHttpServer bad(&selfSigned);
    ScriptedHttpServer good(&valid);
    good.Push(ScriptedReply::Ok("fine"));
    WebRequest request;
    EXPECT_EQ(Name(Fetch(request, bad.Url("/x")).status), Name(RequestStatus::ConnectionFailed));
    // The rejection still goes through the handler installed by the first initializer, which logs
    // its line exactly once.
    EXPECT_EQ(log.Count("web", "error", kHandlerLine), 1u) << log.Text();
    EXPECT_EQ(Fetch(request, good.Url("/x")).body, "fine");
}

// Fetching s1, then p, then s2 switches scheme and port twice, so the secure server must be
// reached again on a new connection: 2, not 1.
TEST_F(Tls, SessionFollowsSchemeHostAndPort)
{
    ScriptedHttpServer secure(&identity);
    ScriptedHttpServer plain;
    secure.Push(ScriptedReply::Ok("s1"));
    secure.Push(ScriptedReply::Ok("s2"));
    plain.Push(ScriptedReply::Ok("p"));
    WebRequest request;
    EXPECT_EQ(Fetch(request, secure.Url("/a")).body, "s1");
    EXPECT_EQ(Fetch(request, plain.Url("/b")).body, "p");
    EXPECT_EQ(Fetch(request, secure.Url("/c")).body, "s2");
    EXPECT_EQ(secure.Connections(), 2);
}

TEST_F(Tls, NoRedirectFromHttpsToHttp)
{
    testcommon::LogCapture log;
    ScriptedHttpServer secure(&identity);
    ScriptedHttpServer plain;
    secure.Push(ScriptedReply::Redirect(302, plain.Url("/file.exe")));
    plain.Push(ScriptedReply::Ok("downgraded"));
    WebRequest request;
    const webtest::FetchResult result = Fetch(request, secure.Url("/x"));
    EXPECT_FALSE(result.success);
    // Failed rather than ConnectionFailed: the TLS connection succeeded and only the redirect was
    // refused.
    EXPECT_EQ(Name(result.status), Name(RequestStatus::Failed));
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_EQ(log.Count("not followed"), 1u) << log.Text();
}
