// What `updater-cli publish` writes, read back by `updater-cli query`, which merges the server's
// answer exactly as the update manager does.
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "Server.h"
#include "ServerTestSupport.h"

using namespace ServerTest;
using Veltrix::ResourcesServer::Server;
using Veltrix::ResourcesServer::ServerConfig;

namespace
{
std::string Md5(const std::string& bytes)
{
    Poco::MD5Engine md5;
    md5.update(bytes);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

TEST(PublishQueryTest, QueryReadsWhatPublishWrote)
{
    TempDir folder;
    const std::filesystem::path catalogue = folder.File("catalogue");
    std::ostringstream log;
    ServerConfig config;  // the affinity header the updater is built with
    config.catalogue = catalogue;
    config.port = 0;
    Server server(config, log);
    server.Start();
    // The base URL goes to publish as given, with no trailing slash, and the permalinks checked
    // below are built from it.
    const std::string url = server.BaseUrl();

    const std::string appBytes = "#!/bin/sh\nexit 0\n";
    WriteFile(folder.File("app-1.1.sh"), appBytes);
    WriteFile(folder.File("app-1.2.sh"), "#!/bin/sh\n# beta\nexit 0\n");
    WriteFile(folder.File("tool-2.0.1.sh"), "tool");
    // Each publish runs the CLI as a separate process that writes into the catalogue folder the
    // running server reads; a non-zero exit prints the CLI's stderr.
    auto publish = [&](const std::string& file, const std::string& sku, const std::string& version,
                       std::vector<std::string> extra)
    {
        std::vector<std::string> args{
            "publish", folder.File(file), "--catalogue", catalogue.string(), "--base-url",
            url,       "--sku",           sku,           "--version",        version};
        args.insert(args.end(), extra.begin(), extra.end());
        testcommon::ProcessResult result = RunProcess(CliPath(), args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    };
    publish("app-1.1.sh", "app", "1.1", {});
    publish("app-1.2.sh", "app", "1.2", {"--channel", "beta"});
    publish("tool-2.0.1.sh", "tool", "2.0.1", {});

    // Asks for three SKUs, one of which was never published, and indexes the products array of the
    // JSON answer by each entry's key.
    auto query = [&](std::vector<std::string> extra)
    {
        std::vector<std::string> args{"query", "--server", url, "app", "tool", "unknown"};
        args.insert(args.end(), extra.begin(), extra.end());
        testcommon::ProcessResult result = RunProcess(CliPath(), args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::istringstream out(result.out);
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(out, tree);
        std::map<std::string, boost::property_tree::ptree> products;
        for (const auto& entry : tree.get_child("products"))
            products[entry.second.get<std::string>("key")] = entry.second;
        return products;
    };

    auto products = query({});
    // Only two products come back: "unknown" has no release and is left out rather than reported
    // empty.
    ASSERT_EQ(products.size(), 2u);
    const auto& app = products["app"];
    EXPECT_EQ(app.get<std::string>("latestVersion"), "1.1");
    EXPECT_EQ(app.get<std::string>("permalink"), url + "/files/app-1.1.sh");
    EXPECT_EQ(app.get<std::string>("size"), std::to_string(appBytes.size()));
    EXPECT_EQ(app.get<std::string>("checksum"), Md5(appBytes));
    // The product page is expected to be the base URL, since no page option was given to publish.
    EXPECT_EQ(app.get<std::string>("productPageUrl"), url);
    EXPECT_EQ(products["tool"].get<std::string>("latestVersion"), "2.0.1");
    EXPECT_EQ(products["tool"].get<std::string>("checksum"), Md5("tool"));

    // With the beta affinity, app comes from the beta channel, while tool, which has no beta
    // release, still comes from the main catalogue.
    auto beta = query({"--affinity", "beta"});
    EXPECT_EQ(beta["app"].get<std::string>("latestVersion"), "1.2");
    EXPECT_EQ(beta["app"].get<std::string>("permalink"), url + "/files/app-1.2.sh");
    EXPECT_EQ(beta["tool"].get<std::string>("latestVersion"), "2.0.1");
}
}  // namespace
