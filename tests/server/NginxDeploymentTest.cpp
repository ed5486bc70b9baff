// docs/nginx-updater.conf, run for real: nginx serves the catalogue's files and passes
// resources queries to a resources-server.
#include <gtest/gtest.h>

#include <sstream>

#include "Server.h"
#include "ServerTestSupport.h"
#include "common/NginxServer.h"

using namespace ServerTest;
using Veltrix::ResourcesServer::Server;
using Veltrix::ResourcesServer::ServerConfig;

namespace
{
// Replaces every occurrence. The search resumes after the inserted text, so a replacement that
// contains `from` is not expanded again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

TEST(NginxDeploymentTest, DocumentedConfigurationServesFilesWithRangesAndProxiesQueries)
{
    if (!testcommon::NginxServer::Available())
        GTEST_SKIP() << "nginx is not installed";
    TempDir catalogue;
    WriteFile(catalogue.File("files/app-1.1.sh"), "0123456789");
    WriteFile(catalogue.File("files/.publish-1"), "half written");
    WriteFile(catalogue.File("resources/soft/windows/app.json"), R"({"product_sku":"app","version":"1.1"})");
    WriteFile(catalogue.File("channels/beta/resources/soft/windows/app.json"),
              R"({"product_sku":"app","version":"1.2"})");

    std::ostringstream log;
    ServerConfig config;
    config.catalogue = catalogue.Path();
    // Port 0 leaves the choice of port to the server; the address nginx must proxy to is then
    // taken from BaseUrl().
    config.port = 0;
    // The same header name is sent in the channel case below, where it selects the beta catalogue
    // under channels/.
    config.affinityHeader = "X-Test-Affinity";
    Server resources(config, log);
    resources.Start();

    std::string snippet = ReadFile(std::string(UPDATER_SOURCE_DIR) + "/docs/nginx-updater.conf");
    ASSERT_FALSE(snippet.empty());
    // The documented snippet names a fixed catalogue folder and upstream. Both are swapped for
    // this test's folder and the running resources server before nginx loads the snippet.
    ReplaceAll(snippet, "/srv/updater/catalogue", catalogue.Path());
    ReplaceAll(snippet, "http://resources_servers", resources.BaseUrl());
    testcommon::NginxServer nginx(snippet);

    struct Case
    {
        const char* what;
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;
        int status;
        std::string body;
        std::map<std::string, std::string> expectedHeaders = {};
    };
    // A body of "*" means the body is not compared. The dot-prefixed file stands for a release
    // still being written and must not be served. The first query joins "app" and "other" with an
    // encoded ';', and only app is in the catalogue, so the answer lists just it.
    const Case cases[] = {
        {"whole file", "GET", "/files/app-1.1.sh", {}, 200, "0123456789", {{"Accept-Ranges", "bytes"}}},
        {"resume",
         "GET",
         "/files/app-1.1.sh",
         {{"Range", "bytes=4-"}},
         206,
         "456789",
         {{"Content-Range", "bytes 4-9/10"}}},
        {"past the end",
         "GET",
         "/files/app-1.1.sh",
         {{"Range", "bytes=10-"}},
         416,
         "*",
         {{"Content-Range", "bytes */10"}}},
        {"HEAD", "HEAD", "/files/app-1.1.sh", {}, 200, "", {{"Content-Length", "10"}}},
        {"file being published", "GET", "/files/.publish-1", {}, 404, "*"},
        {"query",
         "GET",
         "/api/resources/soft/app%3Bother/windows/latest",
         {},
         200,
         "{\"resources\":[{\"product_sku\":\"app\",\"version\":\"1.1\"}]}\n"},
        {"query on a channel",
         "GET",
         "/api/resources/soft/app/windows/latest",
         {{"X-Test-Affinity", "beta"}},
         200,
         "{\"resources\":[{\"product_sku\":\"app\",\"version\":\"1.2\"}]}\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Reply reply = Fetch(nginx.Port(), c.method, c.target, c.headers);
        // nginx's error log is printed on a status mismatch to show why a request was refused or
        // sent to the wrong place.
        EXPECT_EQ(reply.status, c.status) << nginx.ErrorLog();
        if (c.body != "*")
        {
            EXPECT_EQ(reply.body, c.body);
        }
        for (const auto& [name, value] : c.expectedHeaders)
            EXPECT_EQ(reply.headers[name], value) << name;
    }
}
}  // namespace
