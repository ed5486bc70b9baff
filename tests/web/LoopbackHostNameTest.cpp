// The host name of a certificate is checked on loopback hosts too: a local server with another
// host's certificate is no more trusted than a remote one.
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

TEST(LoopbackHostName, CertificateForAnotherNameIsRejectedOnLoopback)
{
    // The CA must be trusted (SSL_CERT_FILE) before the first initializer builds the context.
    const testcommon::TlsIdentity otherHost = TestPki::Get().Identity(TestPki::Kind::NamespaceHost);
    const testcommon::TlsIdentity loopback = TestPki::Get().Identity(TestPki::Kind::Valid);
    Poco::Veltrix::SSLContextInitializer tls;
    ScriptedHttpServer wrong(&otherHost);  // trusted CA, but names 10.99.0.1 only
    ScriptedHttpServer right(&loopback);
    const std::string port = std::to_string(wrong.Port());
    for (const std::string& url : {wrong.Url("/x"), "https://localhost:" + port + "/x"})
    {
        SCOPED_TRACE(url);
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
    right.Push(ScriptedReply::Ok("fine"));
    WebRequest request;
    EXPECT_EQ(Fetch(request, right.Url("/x")).body, "fine");
}
