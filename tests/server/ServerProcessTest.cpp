// The resources-server program itself: its first output line, its log, TLS, its usage errors.
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <gtest/gtest.h>

#include <csignal>

#include "ServerTestSupport.h"
#include "common/BackgroundProcess.h"
#include "common/Eventually.h"

using namespace ServerTest;
using testcommon::BackgroundProcess;
using testcommon::Eventually;

namespace
{
// A resources-server process, stopped with SIGINT by Stop() or the destructor.
class ServerProcess
{
public:
    // Polls the child's output until its first line is complete or the process has exited. If it
    // exits first, baseUrl_ stays empty, and the URL assertions in the tests fail.
    explicit ServerProcess(const std::vector<std::string>& args) : process_(RESOURCES_SERVER_BIN, args)
    {
        // The first line the server prints is its URL; it prints it once it listens.
        Eventually(
            [this]
            {
                const std::string out = process_.Out();
                const size_t end = out.find('\n');
                if (end != std::string::npos)
                    baseUrl_ = out.substr(0, end);
                return end != std::string::npos || !process_.Running();
            });
    }
    ~ServerProcess() { Stop(); }

    const std::string& BaseUrl() const { return baseUrl_; }
    std::uint16_t Port() const { return Poco::URI(baseUrl_).getPort(); }

    // Stops the server; answers its exit code and everything it wrote on standard error.
    int Stop()
    {
        // SIGINT asks for a normal shutdown; the tests expect exit code 0 from it. Standard error
        // is read only after Wait, so it holds everything logged.
        process_.Signal(SIGINT);
        const int exitCode = process_.Wait();
        stderr_ = process_.Err();
        return exitCode;
    }
    const std::string& Stderr() const { return stderr_; }

private:
    BackgroundProcess process_;
    std::string baseUrl_;
    std::string stderr_;
};

// The log line for a file request ends with the status and the body length, here 200 and 3 for the
// three-byte file.
TEST(ServerProcessTest, PrintsItsUrlFirstAndLogsOneLinePerRequest)
{
    TempDir catalogue;
    WriteFile(catalogue.File("files/a.bin"), "abc");
    ServerProcess server({"--catalogue", catalogue.Path(), "--port", "0"});
    ASSERT_EQ(server.BaseUrl().rfind("http://127.0.0.1:", 0), 0u) << server.BaseUrl();
    ASSERT_NE(server.Port(), 0);

    EXPECT_EQ(Fetch(server.Port(), "GET", "/files/a.bin").body, "abc");
    // A request target carrying an encoded line feed and a raw quote must be refused and must
    // still be logged on a single line.
    EXPECT_EQ(Fetch(server.Port(), "GET", "/files/a%0a\"b.bin").status, 400);
    EXPECT_EQ(server.Stop(), 0);

    const std::string& log = server.Stderr();
    EXPECT_NE(log.find("\"GET /files/a.bin HTTP/1.1\" 200 3\n"), std::string::npos) << log;
    // The request's own line break and quote are escaped: it cannot forge a log line.
    EXPECT_NE(log.find("\"GET /files/a%0a\\\"b.bin HTTP/1.1\" 400"), std::string::npos) << log;
}

// openssl makes a self-signed certificate whose subject is the address the client dials. The
// client uses that same certificate as its only trust anchor with strict verification, so the
// request succeeds only if the server presents the certificate it was given.
TEST(ServerProcessTest, ServesHttpsWithTheGivenCertificate)
{
    TempDir folder;
    const std::string cert = folder.File("cert.pem");
    const std::string key = folder.File("key.pem");
    testcommon::ProcessResult made =
        RunProcess("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                                        "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    WriteFile(folder.File("catalogue/resources/soft/windows/A.json"), R"({"product_sku":"A"})");

    ServerProcess server(
        {"--catalogue", folder.File("catalogue"), "--port", "0", "--cert", cert, "--key", key});
    ASSERT_EQ(server.BaseUrl().rfind("https://127.0.0.1:", 0), 0u) << server.BaseUrl();

    // SSL is initialised before any Context exists. The inner block destroys the session and
    // context before uninitializeSSL.
    Poco::Net::initializeSSL();
    {
        Poco::Net::Context::Params params;
        params.caLocation = cert;  // the self-signed certificate is its own trust anchor
        params.verificationMode = Poco::Net::Context::VERIFY_STRICT;
        Poco::Net::Context::Ptr context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
        Poco::Net::HTTPSClientSession session("127.0.0.1", server.Port(), context);
        Poco::Net::HTTPRequest request("GET", "/api/resources/soft/A/windows/latest", "HTTP/1.1");
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::string body;
        Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
        EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_OK);
        EXPECT_EQ(body, "{\"resources\":[{\"product_sku\":\"A\"}]}\n");
    }
    Poco::Net::uninitializeSSL();
    EXPECT_EQ(server.Stop(), 0);
}

TEST(ServerProcessTest, RefusesBadCommandLines)
{
    TempDir folder;
    const std::string dir = folder.Path();
    // Each row must end with exit code 2 and the usage text. The rows cover no arguments, a
    // missing --catalogue, a port above 65535, a negative port, --cert without --key, an unknown
    // option, and an option without its value.
    const std::vector<std::vector<std::string>> usageErrors{
        {},
        {"--port", "0"},
        {"--catalogue", dir, "--port", "70000"},
        {"--catalogue", dir, "--port", "-1"},
        {"--catalogue", dir, "--cert", "c.pem"},
        {"--catalogue", dir, "--frobnicate", "1"},
        {"--catalogue"},
    };
    for (const auto& args : usageErrors)
    {
        testcommon::ProcessResult result = RunProcess(RESOURCES_SERVER_BIN, args);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_NE(result.err.find("Usage: resources-server"), std::string::npos);
    }
    // A well-formed command line whose certificate files do not exist is a runtime failure (exit
    // 1), not a usage error. Nothing reaches standard output, since the URL line is printed only
    // once the server listens.
    testcommon::ProcessResult missingCert =
        RunProcess(RESOURCES_SERVER_BIN,
                   {"--catalogue", dir, "--port", "0", "--cert", dir + "/no.pem", "--key", dir + "/no.pem"});
    EXPECT_EQ(missingCert.exitCode, 1) << missingCert.err;
    EXPECT_TRUE(missingCert.out.empty());
}
}  // namespace
