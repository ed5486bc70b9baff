#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>

#include "common/LogCapture.h"
#include "common/ScriptedHttpServer.h"
#include "web/BuildResourcesUrl.h"
#include "web/WebRequest.h"

using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;
using Veltrix::UpdateManager::BuildResourcesUrl;
using Veltrix::UpdateManager::RequestStatus;
using Veltrix::UpdateManager::WebRequest;

TEST(BuildResourcesUrl, JoinsThePartsAsGiven)
{
    EXPECT_EQ(BuildResourcesUrl("https://r.example", "soft", {"A", "B"}, "windows", "latest"),
              "https://r.example/api/resources/soft/A;B/windows/latest");
    EXPECT_EQ(BuildResourcesUrl("http://r/", "soft", {"A"}, "windows", "latest"),
              "http://r//api/resources/soft/A/windows/latest");
}

TEST(BuildResourcesUrl, EachKeyStaysInItsOwnPathSegment)
{
    struct Case
    {
        std::vector<std::string> keys;
        const char* segment;
    };
    const Case cases[] = {
        {{"ABC-1", "x.y_z~"}, "ABC-1;x.y_z~"},
        {{"a/b"}, "a%2Fb"},
        {{"a?b=1"}, "a%3Fb%3D1"},
        {{"a#frag"}, "a%23frag"},
        {{".."}, "%2E%2E"},
        {{"."}, "%2E"},
        {{"..", "A"}, "%2E%2E;A"},
        {{"a..b"}, "a..b"},
        {{"50%", "a;b"}, "50%25;a%3Bb"},
        {{"na\u00efve sp"}, "na%C3%AFve%20sp"},
        {{"\xc3\xa9"}, "%C3%A9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildResourcesUrl("http://r", "soft", c.keys, "windows", "latest"),
                  std::string("http://r/api/resources/soft/") + c.segment + "/windows/latest")
            << c.segment;
}

TEST(QueryJson, KeysWithSeparatorsReachTheServerInTheirSegment)
{
    ScriptedHttpServer http;
    http.Push(ScriptedReply::Ok("{\"resources\":[]}"));
    WebRequest request;
    boost::property_tree::ptree tree;
    EXPECT_TRUE(request.QueryJson(
        BuildResourcesUrl(http.Url(""), "soft", {"a/b?c#d", "..", "e;f"}, "windows", "latest"), tree, {}));
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].target, "/api/resources/soft/a%2Fb%3Fc%23d%3B%2E%2E%3Be%3Bf/windows/latest");
}

TEST(QueryJson, KeysGoOutInOnePercentEncodedSegment)
{
    for (const char* server : {"", "/"})  // a trailing "/" doubles the slash, and the request keeps it
    {
        ScriptedHttpServer http;
        http.Push(ScriptedReply::Ok("{\"resources\":[]}"));
        WebRequest request;
        boost::property_tree::ptree tree;
        EXPECT_TRUE(
            request.QueryJson(BuildResourcesUrl(http.Url(server), "soft", {"A", "B"}, "windows", "latest"),
                              tree, {{"X-Updater-Affinity", "beta"}}));
        ASSERT_EQ(http.Requests().size(), 1u);
        EXPECT_EQ(http.Requests()[0].target,
                  std::string(server) + "/api/resources/soft/A%3BB/windows/latest");
        EXPECT_EQ(http.Requests()[0].Header("X-Updater-Affinity"), "beta");
    }
}

TEST(QueryJson, Outcomes)
{
    ScriptedReply cut = ScriptedReply::Ok("{\"resources\":[{\"product_sku\":\"A\"}]}");
    cut.cutAfter = 10;
    struct Case
    {
        const char* name;
        ScriptedReply reply;
        bool result;
        RequestStatus status;
        const char* logged;     // "" for none
        const char* notLogged;  // "" for none
    };
    const Case cases[] = {
        {"valid answer", ScriptedReply::Ok("{\"resources\":[{\"product_sku\":\"A\"}]}"), true,
         RequestStatus::Complete, "", "Failed to get resources"},
        {"no resources member", ScriptedReply::Ok("{\"other\":1}"), true, RequestStatus::Complete, "", ""},
        {"404", ScriptedReply::Status(404, "no such product"), false, RequestStatus::Failed,
         "no such product", "Failed to get resources"},
        {"not JSON", ScriptedReply::Ok("<html>oops</html>"), false, RequestStatus::Complete,
         "Invalid json format Response: ", ""},
        {"empty body", ScriptedReply::Ok(""), false, RequestStatus::Complete,
         "Invalid json format Response: ", ""},
        {"broken off", cut, false, RequestStatus::Interrupted,
         "Failed to get resources, connection interrupted.", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testcommon::LogCapture log;
        ScriptedHttpServer http;
        http.Push(c.reply);
        WebRequest request;
        boost::property_tree::ptree tree;
        EXPECT_EQ(request.QueryJson(http.Url("/q"), tree, {}), c.result);
        EXPECT_EQ(request.status, c.status);
        if (*c.logged != '\0')
        {
            EXPECT_EQ(log.Count("web", "error", c.logged), 1u) << log.Text();
        }
        if (*c.notLogged != '\0')
        {
            EXPECT_EQ(log.Count(c.notLogged), 0u) << log.Text();
        }
        if (c.result)
        {
            EXPECT_EQ(log.Count("web", "error", ""), 0u) << log.Text();
        }
    }
}

TEST(QueryJson, InvalidJsonIsLoggedWithTheBody)
{
    testcommon::LogCapture log;
    ScriptedHttpServer http;
    http.Push(ScriptedReply::Ok("not json at all"));
    WebRequest request;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(request.QueryJson(http.Url("/q"), tree, {}));
    EXPECT_EQ(log.Count("web", "debug", "Received:\nnot json at all"), 1u) << log.Text();
}

TEST(QueryJson, RefusedConnection)
{
    testcommon::LogCapture log;
    WebRequest request;
    boost::property_tree::ptree tree;
    EXPECT_FALSE(request.QueryJson("http://127.0.0.1:" + std::to_string(testcommon::ClosedPort()), tree, {}));
    EXPECT_EQ(request.status, RequestStatus::ConnectionFailed);
    EXPECT_EQ(log.Count("Failed to get resources"), 0u);  // the request layer's line is the only one
    EXPECT_EQ(log.Count("web", "error", "Error connecting to "), 1u);
}
