// The server's answers, run in-process against a small catalogue, one table row per request.
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <gtest/gtest.h>

#include <sstream>

#include "Server.h"
#include "ServerTestSupport.h"

using namespace ServerTest;
using Veltrix::ResourcesServer::Server;
using Veltrix::ResourcesServer::ServerConfig;

namespace
{
// The stored descriptions that answers are compared against byte for byte. A.json is written with
// an extra trailing newline, yet the expected answers embed kA without it, so those cases require
// the server to leave that newline out.
const std::string kA = R"({"product_sku":"A","version":"1.0"})";
const std::string kB = R"({"product_sku":"B","version":"2.0","size":12})";
const std::string kBetaA = R"({"product_sku":"A","version":"1.1"})";
const std::string kLinuxA = R"({"product_sku":"A","version":"1.0.7"})";

// Builds the exact body expected from a resources query: the descriptions in order, joined by
// commas inside {"resources":[...]}, plus a final newline. For example, Resources({kB, kA}) gives
// {"resources":[kB,kA]} followed by a newline, and Resources({}) gives {"resources":[]} with the
// newline.
std::string Resources(const std::vector<std::string>& descriptions)
{
    std::string body = "{\"resources\":[";
    for (std::size_t i = 0; i < descriptions.size(); ++i)
        body += (i ? "," : "") + descriptions[i];
    return body + "]}\n";
}

// The ten digits repeated 100 times make 1000 bytes whose byte at offset n is the digit n % 10.
// Range answers are then easy to predict: bytes=10-19 is "0123456789", and bytes=995- is "56789".
std::string InstallerBytes()
{
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += "0123456789";
    return bytes;
}

// One request and the reply it must get; the same shape serves both the resources and the file
// tables.
struct AnswerCase
{
    // Label passed to SCOPED_TRACE so that a failure names its row.
    const char* what;
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;
    int status;
    std::string body;  // compared exactly unless it is "*"
    // Only the headers named here are checked; any other headers in the reply are ignored.
    std::map<std::string, std::string> expectedHeaders = {};
};

class ServerAnswersTest : public ::testing::Test
{
protected:
    // Lays out the catalogue as resources/<type>/<platform>/<key>.json, a channel overlay under
    // channels/<name>/resources, and downloadable files under files. The server starts only after
    // every file exists.
    void SetUp() override
    {
        const std::filesystem::path root = folder_.Path();
        WriteFile(root / "resources/soft/windows/A.json", kA + "\n");
        WriteFile(root / "resources/soft/windows/B.json", kB);
        // Truncated JSON, so that naming the key "broken" makes the whole query fail with 500.
        WriteFile(root / "resources/soft/windows/broken.json", "{\"product_sku\": ");
        WriteFile(root / "resources/soft/linux/A.json", kLinuxA);
        WriteFile(root / "channels/beta/resources/soft/windows/A.json", kBetaA);
        // A channel that exists but holds nothing, so the affinity "empty" must fall back to the
        // main catalogue.
        std::filesystem::create_directories(root / "channels/empty");
        WriteFile(root / "files/inst.bin", InstallerBytes());
        // A dot-prefixed file, which RefusesHostilePaths expects to be refused with 400 even
        // though it exists.
        WriteFile(root / "files/.publish-1", "half written");

        ServerConfig config;
        config.catalogue = root;
        // Port 0 lets the system pick a free port; the tests read the bound port back through
        // Port().
        config.port = 0;
        // The channel cases pick their channel by sending this header.
        config.affinityHeader = "X-Test-Affinity";
        server_ = std::make_unique<Server>(config, log_);
        server_->Start();
    }

    std::uint16_t Port() const { return server_->Port(); }

    // Sends raw bytes and answers the status line of the reply.
    std::string RawStatusLine(const std::string& request)
    {
        // Used for requests that must reach the server unmodified. The 10 s receive timeout bounds
        // how long a silent server can stall the read. The loop stops as soon as a CRLF has
        // arrived or the peer closes.
        Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", Port()));
        socket.setReceiveTimeout(Poco::Timespan(10, 0));
        socket.sendBytes(request.data(), static_cast<int>(request.size()));
        std::string reply;
        char buffer[1024];
        int got = 0;
        while (reply.find("\r\n") == std::string::npos &&
               (got = socket.receiveBytes(buffer, sizeof buffer)) > 0)
            reply.append(buffer, static_cast<std::size_t>(got));
        // If no CRLF arrived, find gives npos and substr returns everything received, possibly
        // nothing; the caller's length assertion then fails.
        return reply.substr(0, reply.find("\r\n"));
    }

    TempDir folder_;
    std::ostringstream log_;
    // Declared last so it is destroyed first, while the log stream and catalogue folder it was
    // given still exist.
    std::unique_ptr<Server> server_;
};

TEST_F(ServerAnswersTest, AnswersResourcesQueries)
{
    const std::map<std::string, std::string> beta{{"X-Test-Affinity", "beta"}};
    // The rows pin down several rules. Keys come back in the order asked, whether joined by ; or
    // %3B. Unknown keys and empty pieces are dropped, and the answer is still 200. A channel
    // supplies only the keys it holds, and the rest come from the main catalogue. An affinity that
    // names no channel, or that contains a path, is treated as if absent.
    const AnswerCase cases[] = {
        {"one key",
         "GET",
         "/api/resources/soft/A/windows/latest",
         {},
         200,
         Resources({kA}),
         {{"Content-Type", "application/json"}}},
        {"keys in the order asked, encoded ;",
         "GET",
         "/api/resources/soft/B%3BA/windows/latest",
         {},
         200,
         Resources({kB, kA})},
        {"plain ;", "GET", "/api/resources/soft/A;B/windows/latest", {}, 200, Resources({kA, kB})},
        {"unknown keys left out",
         "GET",
         "/api/resources/soft/X;A;Y/windows/latest",
         {},
         200,
         Resources({kA})},
        {"only unknown keys", "GET", "/api/resources/soft/X/windows/latest", {}, 200, Resources({})},
        {"empty pieces", "GET", "/api/resources/soft/;A;;/windows/latest", {}, 200, Resources({kA})},
        {"other platform", "GET", "/api/resources/soft/A/linux/latest", {}, 200, Resources({kLinuxA})},
        {"unknown type", "GET", "/api/resources/game/A/windows/latest", {}, 200, Resources({})},
        {"query string ignored", "GET", "/api/resources/soft/A/windows/latest?x=1", {}, 200, Resources({kA})},
        {"HEAD",
         "HEAD",
         "/api/resources/soft/A/windows/latest",
         {},
         200,
         "",
         {{"Content-Length", std::to_string(Resources({kA}).size())}}},
        {"channel answers what it holds, the rest from the main catalogue", "GET",
         "/api/resources/soft/A;B/windows/latest", beta, 200, Resources({kBetaA, kB})},
        {"channel without the key",
         "GET",
         "/api/resources/soft/A/windows/latest",
         {{"X-Test-Affinity", "empty"}},
         200,
         Resources({kA})},
        {"affinity that names no channel",
         "GET",
         "/api/resources/soft/A/windows/latest",
         {{"X-Test-Affinity", "stable"}},
         200,
         Resources({kA})},
        {"affinity that tries to leave the channels",
         "GET",
         "/api/resources/soft/A/windows/latest",
         {{"X-Test-Affinity", "../channels/beta"}},
         200,
         Resources({kA})},
        {"only latest is kept", "GET", "/api/resources/soft/A/windows/oldest", {}, 404, "*"},
        {"too few segments", "GET", "/api/resources/soft/A/windows", {}, 404, "*"},
        {"broken stored description", "GET", "/api/resources/soft/A;broken/windows/latest", {}, 500, "*"},
        {"POST", "POST", "/api/resources/soft/A/windows/latest", {}, 405, "*", {{"Allow", "GET, HEAD"}}},
    };
    for (const AnswerCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reply reply = Fetch(Port(), c.method, c.target, c.headers);
        EXPECT_EQ(reply.status, c.status);
        // "*" marks error rows whose body is not fixed; only their status and listed headers are
        // checked.
        if (c.body != "*")
        {
            EXPECT_EQ(reply.body, c.body);
        }
        for (const auto& [name, value] : c.expectedHeaders)
            EXPECT_EQ(reply.headers[name], value) << name;
    }
}

TEST_F(ServerAnswersTest, ServesFilesWithRanges)
{
    const std::string bytes = InstallerBytes();
    const AnswerCase cases[] = {
        {"whole file",
         "GET",
         "/files/inst.bin",
         {},
         200,
         bytes,
         {{"Accept-Ranges", "bytes"},
          {"Content-Length", "1000"},
          {"Content-Type", "application/octet-stream"}}},
        {"range",
         "GET",
         "/files/inst.bin",
         {{"Range", "bytes=10-19"}},
         206,
         "0123456789",
         {{"Content-Range", "bytes 10-19/1000"}, {"Content-Length", "10"}}},
        {"open-ended range (resume)",
         "GET",
         "/files/inst.bin",
         {{"Range", "bytes=995-"}},
         206,
         "56789",
         {{"Content-Range", "bytes 995-999/1000"}}},
        {"suffix range",
         "GET",
         "/files/inst.bin",
         {{"Range", "bytes=-3"}},
         206,
         "789",
         {{"Content-Range", "bytes 997-999/1000"}}},
        {"several ranges: whole file", "GET", "/files/inst.bin", {{"Range", "bytes=0-1,4-5"}}, 200, bytes},
        {"range at the end",
         "GET",
         "/files/inst.bin",
         {{"Range", "bytes=1000-"}},
         416,
         "",
         {{"Content-Range", "bytes */1000"}}},
        {"HEAD",
         "HEAD",
         "/files/inst.bin",
         {},
         200,
         "",
         {{"Content-Length", "1000"}, {"Accept-Ranges", "bytes"}}},
        {"HEAD with range",
         "HEAD",
         "/files/inst.bin",
         {{"Range", "bytes=0-9"}},
         206,
         "",
         {{"Content-Length", "10"}, {"Content-Range", "bytes 0-9/1000"}}},
        {"encoded name", "GET", "/files/inst%2ebin", {}, 200, bytes},
        {"missing file", "GET", "/files/other.bin", {}, 404, "*"},
        {"no name", "GET", "/files/", {}, 404, "*"},
        {"PUT", "PUT", "/files/inst.bin", {}, 405, "*"},
    };
    for (const AnswerCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reply reply = Fetch(Port(), c.method, c.target, c.headers);
        EXPECT_EQ(reply.status, c.status);
        if (c.body != "*")
        {
            EXPECT_EQ(reply.body, c.body);
        }
        for (const auto& [name, value] : c.expectedHeaders)
            EXPECT_EQ(reply.headers[name], value) << name;
    }
}

// Traversal, encoded separators, backslashes, dot files, NUL, CR/LF and invalid percent escapes
// are all refused with 400. A subdirectory under files is only not found (404), and so is the
// root.
TEST_F(ServerAnswersTest, RefusesHostilePaths)
{
    struct HostileCase
    {
        const char* target;
        int status;
    };
    const HostileCase cases[] = {
        {"/files/../resources/soft/windows/A.json", 400},
        {"/files/..%2Fresources%2Fsoft%2Fwindows%2FA.json", 400},
        {"/files/%2e%2e", 400},
        {"/files/a%5Cb", 400},
        {"/files/.publish-1", 400},  // a file that publishing is still writing
        {"/files/inst%00.bin", 400},
        {"/files/inst%0d%0aX-Injected:%201", 400},
        {"/files/%zz", 400},
        {"/files/sub/inst.bin", 404},
        {"/api/resources/soft/..%2F..%2Ffiles%2Finst/windows/latest", 400},
        {"/api/resources/soft/A;../windows/latest", 400},
        {"/api/resources/soft/A%01/windows/latest", 400},
        {"/api/resources/..%2Fchannels/A/windows/latest", 400},
        {"/api/resources/soft/A/..%2F..%2Fbeta/latest", 400},
        {"/api/resources/soft/A/windows/..", 400},
        {"/", 404},
    };
    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(Fetch(Port(), "GET", c.target).status, c.status);
    }
}

// The requests are sent raw because a normal client would not produce these malformed forms. The
// final Fetch shows the server still serves after all of them.
TEST_F(ServerAnswersTest, MalformedRequestsGetAClientErrorAndTheServerGoesOn)
{
    const std::vector<std::string> requests{
        "GARBAGE\r\n\r\n", "GET files/inst.bin HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /files/in\x01st.bin HTTP/1.1\r\nHost: x\r\n\r\n",
        "GET /files/inst.bin HTTP/1.1\r\nX-Long: " + std::string(20000, 'x') + "\r\n\r\n"};
    for (const std::string& request : requests)
    {
        SCOPED_TRACE(request);
        std::string statusLine = RawStatusLine(request);
        // "HTTP/1.1 400" is 12 characters, the shortest status line that holds a three-digit code.
        ASSERT_GE(statusLine.size(), 12u) << statusLine;
        // In "HTTP/1.1 4xx", index 9 is the first digit of the status, so this accepts any 4xx.
        EXPECT_EQ(statusLine[9], '4') << statusLine;
    }
    EXPECT_EQ(Fetch(Port(), "GET", "/files/inst.bin").status, 200);
}
}  // namespace
