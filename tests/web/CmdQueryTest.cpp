/*
 * Runs the command-line tool's query subcommand as a separate process against a scripted local
 * HTTP or HTTPS server. The tests check the single request the tool sends (its path, platform key
 * and affinity header), the JSON product list it prints on stdout, and the messages and exit codes
 * it writes on stderr. Each test pushes canned replies onto the server in the order they will be
 * consumed. It then runs the tool and inspects both the recorded requests and the parsed output.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "BuildSettings.h"
#include "common/RunProcess.h"
#include "common/ScriptedHttpServer.h"
#include "common/TestPki.h"

using testcommon::RunProcess;
using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;

namespace
{
// Four elements, each taking a different path. B is complete and has one component. The element
// with SKU X matches nothing by SKU but matches A through product_id, and it has no name. C has
// neither page link. Z describes a key that was never requested. Sizes appear both as a string
// ("20") and as a number (5).
const char* const kAnswer = R"({"resources":[
  {"product_sku":"B","name":"Bee","permalink":"https://cdn/b.exe","version":"2.0","size":"20","checksum":"bb",
   "resources_site_link":"https://page/b","components":[{"permalink":"https://cdn/b1","checksum":"c1","hash":"h1",
   "kind":"data","size":5}]},
  {"product_sku":"X","product_id":"A","permalink":"https://cdn/a.exe","version":"1.5","links":{"product_page":{"href":"https://page/a"}},
   "platform_display_version":"Windows 10"},
  {"product_sku":"C","permalink":"https://cdn/c.exe","version":"1.0"},
  {"product_sku":"Z","permalink":"https://cdn/z.exe","version":"9.0","resources_site_link":"s"}
]})";

// read_json throws on malformed text, so stdout that is not JSON fails the calling test instead of
// giving an empty tree.
boost::property_tree::ptree Parse(const std::string& text)
{
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}
}  // namespace

TEST(CmdQuery, PrintsTheDescriptionsTheServerSent)
{
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Ok(kAnswer));
    // The keys are given as B, A, C, D, yet the expected target below lists them as A;B;C;D, with
    // each semicolon percent-encoded as %3B, not in the order they were given.
    const auto run = RunProcess(testcommon::CliPath(), {"query", "--server", server.Url(""), "--affinity",
                                                        "beta", "B", "A", "C", "D"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Exactly one request covers all four keys; the keys are not queried one at a time.
    ASSERT_EQ(server.Requests().size(), 1u);
    const testcommon::RecordedRequest sent = server.Requests()[0];
    // The target has the form /api/resources/<type>/<keys>/<platform key>/latest, and the type is
    // soft when --type is not given.
    EXPECT_EQ(sent.target, std::string("/api/resources/soft/A%3BB%3BC%3BD/") +
                               Veltrix::UpdateManager::kPlatformKey + "/latest");
    EXPECT_EQ(sent.Header(Veltrix::UpdateManager::kAffinityHeaderName), "beta");

    // C lacks a page link and is not described; D and Z were not both asked for and described.
    const boost::property_tree::ptree out = Parse(run.out);
    // The assertions below expect A at index 0 and B at index 1, although B comes first in the
    // server's answer.
    std::vector<boost::property_tree::ptree> products;
    for (const auto& entry : out.get_child("products"))
        products.push_back(entry.second);
    // ASSERT stops the test here so that the index accesses below cannot run past the end of the
    // vector.
    ASSERT_EQ(products.size(), 2u) << run.out;
    const boost::property_tree::ptree& a = products[0];
    const boost::property_tree::ptree& b = products[1];
    EXPECT_EQ(a.get<std::string>("key"), "A");
    EXPECT_EQ(a.get<std::string>("type"), "soft");
    EXPECT_EQ(a.get<std::string>("name"), "A");  // seeded with the key, so the server's name is not needed
    EXPECT_EQ(a.get<std::string>("latestVersion"), "1.5");
    EXPECT_EQ(a.get<std::string>("productPageUrl"), "https://page/a");
    EXPECT_EQ(a.get<std::string>("platformDisplayVersion"), "Windows 10");
    // A's element has no size and there are no 64-bit properties, so size prints as 0 and is64Bit
    // as false. property_tree hands every value back as text, hence the string comparisons.
    EXPECT_EQ(a.get<std::string>("size"), "0");
    EXPECT_EQ(a.get<std::string>("is64Bit"), "false");
    EXPECT_EQ(b.get<std::string>("key"), "B");
    EXPECT_EQ(b.get<std::string>("permalink"), "https://cdn/b.exe");
    EXPECT_EQ(b.get<std::string>("size"), "20");
    EXPECT_EQ(b.get<std::string>("checksum"), "bb");
    // B's element carries no release notes, and the printed notes URL is empty.
    EXPECT_EQ(b.get<std::string>("releaseNotesUrl"), "");
    // The component's numeric size 5 comes back as the text "5" once printed and parsed.
    ASSERT_EQ(b.get_child("components").size(), 1u);
    const boost::property_tree::ptree& component = b.get_child("components").begin()->second;
    EXPECT_EQ(component.get<std::string>("permalink"), "https://cdn/b1");
    EXPECT_EQ(component.get<std::string>("checksum"), "c1");
    EXPECT_EQ(component.get<std::string>("hash"), "h1");
    EXPECT_EQ(component.get<std::string>("kind"), "data");
    EXPECT_EQ(component.get<std::string>("size"), "5");
    // C's refusal appears only on stderr; the exit code checked above is still 0.
    EXPECT_NE(run.err.find("Could not get product information for C: invalid description data"),
              std::string::npos)
        << run.err;
}

// Same query over TLS, using a certificate from the test PKI. --type replaces soft in the path,
// and without --affinity the header is left out entirely rather than sent empty.
TEST(CmdQuery, TypeAndHttps)
{
    const testcommon::TlsIdentity identity =
        testcommon::TestPki::Get().Identity(testcommon::TestPki::Kind::Valid);
    ScriptedHttpServer server(&identity);
    server.Push(ScriptedReply::Ok(
        R"({"resources":[{"product_sku":"K","permalink":"p","version":"1.0","resources_site_link":"s"}]})"));
    const auto run =
        RunProcess(testcommon::CliPath(), {"query", "--type", "plugin", "--server", server.Url(""), "K"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Parse(run.out).get_child("products").begin()->second.get<std::string>("type"), "plugin");
    // rfind at position 0 checks only that the target starts with this prefix; the platform part
    // after it is not pinned here.
    EXPECT_EQ(server.Requests().at(0).target.rfind("/api/resources/plugin/K/", 0), 0u);
    EXPECT_FALSE(server.Requests().at(0).HasHeader(Veltrix::UpdateManager::kAffinityHeaderName));
}

// Only the first two cases reach the server, and they consume its two scripted replies in order.
// The closed-port case fails to connect, the refused affinity value fails before sending, and the
// option errors stop before any request.
TEST(CmdQuery, Failures)
{
    ScriptedHttpServer server;
    server.Push(ScriptedReply::Status(404, "none"));
    server.Push(ScriptedReply::Ok("not json"));
    const std::string closed = "http://127.0.0.1:" + std::to_string(testcommon::ClosedPort());
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* err;
    };
    // Exit code 1 marks failures at run time (a bad reply, no connection, a refused header value).
    // Exit code 2 marks command-line errors. A 404 and a body that is not JSON both surface as an
    // invalid response.
    const Case cases[] = {
        {{"query", "--server", server.Url(""), "K"},
         1,
         "Could not get product information for K: invalid response"},
        {{"query", "--server", server.Url(""), "K"},
         1,
         "Could not get product information for K: invalid response"},
        {{"query", "--server", closed, "K"}, 1, "Could not connect to resources server."},
        {{"query", "--server", server.Url(""), "--affinity", "a\r\nX-Evil: 1", "K"},
         1,
         "Could not connect to resources server."},
        {{"query", "K"}, 2, "--server is required"},
        {{"query", "--server", server.Url("")}, 2, "KEY"},
        {{"query", "--server"}, 2, "needs a value"},
        {{"query", "--bogus", "--server", server.Url(""), "K"}, 2, "unknown option --bogus"},
    };
    for (const Case& c : cases)
    {
        // Traced by the last argument, which is the key K in most cases; cases sharing it are told
        // apart by their failure messages.
        SCOPED_TRACE(c.args.back());
        const auto run = RunProcess(testcommon::CliPath(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        // Each of these failing cases leaves stdout empty, so no partial JSON is printed.
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(server.Requests().size(), 2u);  // the refused affinity never reached the server
}
