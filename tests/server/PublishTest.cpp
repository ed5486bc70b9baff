// updater-cli publish: what it writes, read back through a running server.
#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/URI.h>
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "Server.h"
#include "ServerTestSupport.h"

using namespace ServerTest;
using Veltrix::ResourcesServer::Server;
using Veltrix::ResourcesServer::ServerConfig;
namespace fs = std::filesystem;

namespace
{
const std::string kInstaller = "#!/bin/sh\necho installing 1.1\n";
const std::string kNotes =
    "<h1>1.1</h1><p>\xe2\x80\x9c"
    "Faster\xe2\x80\x9d"
    " downloads</p>\n";

std::string Md5(const std::string& bytes)
{
    Poco::MD5Engine md5;
    md5.update(bytes);
    return Poco::DigestEngine::digestToHex(md5.digest());
}

// Each test gets a fresh folder with an installer and release notes under in/, and a server
// already running on an empty catalogue under catalogue/. Publish results are then read back with
// no restart.
class PublishTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteFile(folder_.File("in/app-1.1.sh"), kInstaller);
        WriteFile(folder_.File("in/notes.html"), kNotes);
        ServerConfig config;
        config.catalogue = Catalogue();
        config.port = 0;
        config.affinityHeader = "X-Test-Affinity";
        server_ = std::make_unique<Server>(config, log_);
        server_->Start();
    }

    fs::path Catalogue() const { return folder_.File("catalogue"); }
    fs::path Input(const std::string& name) const { return fs::path(folder_.File("in")) / name; }

    // The base URL is given with a trailing slash, yet the permalinks checked below still have a
    // single slash before files/.
    testcommon::ProcessResult Publish(std::vector<std::string> extra,
                                      const std::string& installer = "app-1.1.sh")
    {
        std::vector<std::string> args{"publish",     Input(installer).string(),
                                      "--catalogue", Catalogue().string(),
                                      "--base-url",  server_->BaseUrl() + "/"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProcess(CliPath(), args);
    }

    // The resources answer, read the way the updater reads it.
    boost::property_tree::ptree Query(const std::string& target,
                                      const std::map<std::string, std::string>& headers = {})
    {
        // The status is only checked with EXPECT, so parsing still runs after a non-200 reply.
        Reply reply = Fetch(server_->Port(), "GET", target, headers);
        EXPECT_EQ(reply.status, 200);
        std::istringstream body(reply.body);
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(body, tree);
        return tree;
    }

    TempDir folder_;
    std::ostringstream log_;
    std::unique_ptr<Server> server_;
};

TEST_F(PublishTest, PublishedReleaseIsServedAtOnce)
{
    testcommon::ProcessResult result = Publish({"--sku", "app", "--version", "1.1", "--name", "The App",
                                                "--release-notes", Input("notes.html").string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // Type soft and platform windows are what publish uses when only --sku and --version are
    // given.
    auto resources = Query("/api/resources/soft/app/windows/latest").get_child("resources");
    ASSERT_EQ(resources.size(), 1u);
    const auto& description = resources.front().second;
    EXPECT_EQ(description.get<std::string>("product_sku"), "app");
    EXPECT_EQ(description.get<std::string>("name"), "The App");
    EXPECT_EQ(description.get<std::string>("version"), "1.1");
    EXPECT_EQ(description.get<std::string>("size"), std::to_string(kInstaller.size()));
    EXPECT_EQ(description.get<std::string>("checksum"), Md5(kInstaller));
    EXPECT_EQ(description.get<std::string>("release_notes_html"), kNotes);
    EXPECT_EQ(description.get<std::string>("links.product_page.href"), server_->BaseUrl());
    const std::string permalink = description.get<std::string>("permalink");
    EXPECT_EQ(permalink, server_->BaseUrl() + "/files/app-1.1.sh");

    // The permalink serves the installer's bytes, resumable.
    Reply tail = Fetch(server_->Port(), "GET", Poco::URI(permalink).getPathEtc(), {{"Range", "bytes=10-"}});
    EXPECT_EQ(tail.status, 206);
    EXPECT_EQ(tail.body, kInstaller.substr(10));
    // publish also prints the installer's checksum on standard output.
    EXPECT_NE(result.out.find(Md5(kInstaller)), std::string::npos) << result.out;
}

TEST_F(PublishTest, DefaultsAndEncodedFileNames)
{
    WriteFile(Input("my app;1.2.sh"), "x");
    // The file name holds a space and a ';', which the permalink must percent-encode as %20 and
    // %3B for the download to reach the file.
    ASSERT_EQ(Publish({"--sku", "app", "--version", "1.2", "--type", "tool", "--platform", "linux"},
                      "my app;1.2.sh")
                  .exitCode,
              0);
    auto description = Query("/api/resources/tool/app/linux/latest").get_child("resources").front().second;
    // Without --name, the name falls back to the SKU. Without --release-notes, the key is left
    // out, not written empty.
    EXPECT_EQ(description.get<std::string>("name"), "app");
    EXPECT_FALSE(description.get_optional<std::string>("release_notes_html"));
    const std::string permalink = description.get<std::string>("permalink");
    EXPECT_EQ(permalink, server_->BaseUrl() + "/files/my%20app%3B1.2.sh");
    EXPECT_EQ(Fetch(server_->Port(), "GET", Poco::URI(permalink).getPathEtc()).body, "x");
}

TEST_F(PublishTest, ChannelReleaseIsServedOnlyToThatChannel)
{
    WriteFile(Input("app-1.2.sh"), "beta build");
    ASSERT_EQ(Publish({"--sku", "app", "--version", "1.1"}).exitCode, 0);
    ASSERT_EQ(Publish({"--sku", "app", "--version", "1.2", "--channel", "beta"}, "app-1.2.sh").exitCode, 0);

    const std::string target = "/api/resources/soft/app/windows/latest";
    // property_tree stores JSON array elements under empty names, so "resources..version" reads
    // the version of the first listed resource.
    EXPECT_EQ(Query(target).get<std::string>("resources..version"), "1.1");
    EXPECT_EQ(Query(target, {{"X-Test-Affinity", "beta"}}).get<std::string>("resources..version"), "1.2");
}

TEST_F(PublishTest, RepublishingKeepsPublishedInstallersIntact)
{
    ASSERT_EQ(Publish({"--sku", "app", "--version", "1.1"}).exitCode, 0);
    // The same bytes again (a corrected description): fine.
    ASSERT_EQ(Publish({"--sku", "app", "--version", "1.1", "--name", "Renamed"}).exitCode, 0);
    EXPECT_EQ(Query("/api/resources/soft/app/windows/latest").get<std::string>("resources..name"), "Renamed");

    // Other bytes under a published name would break downloads in progress: refused.
    WriteFile(Input("app-1.1.sh"), "rebuilt");
    // Different bytes under an already published file name must fail with exit code 1 and leave
    // both the old installer and its description untouched.
    testcommon::ProcessResult clash = Publish({"--sku", "app", "--version", "1.2"});
    EXPECT_EQ(clash.exitCode, 1);
    EXPECT_NE(clash.err.find("already in the catalogue"), std::string::npos) << clash.err;
    EXPECT_EQ(ReadFile(Catalogue() / "files/app-1.1.sh"), kInstaller);
    EXPECT_EQ(Query("/api/resources/soft/app/windows/latest").get<std::string>("resources..version"), "1.1");
    // No dot-prefixed file may remain anywhere in the catalogue after the refused attempt.
    for (const auto& entry : fs::recursive_directory_iterator(Catalogue()))
        EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
}

TEST_F(PublishTest, RefusesUnusableReleases)
{
    struct BadCase
    {
        std::vector<std::string> args;
        int exitCode;
    };
    WriteFile(Input("latin1.html"), "<p>caf\xe9</p>");
    // Exit code 2 is expected for command-line misuse: a missing required option, an unknown
    // option or an extra argument. Exit code 1 is expected for values publish rejects: malformed
    // versions, SKU, channel or platform values with path parts or a line break, a missing or
    // refused notes file, and an ftp base URL.
    const BadCase cases[] = {
        {{"--sku", "app"}, 2},      // no version
        {{"--version", "1.1"}, 2},  // no SKU
        {{"--sku", "app", "--version", "1.1", "--colour", "red"}, 2},
        {{"--sku", "app", "--version", "1.1", "extra.sh"}, 2},
        {{"--sku", "app", "--version", "1"}, 1},
        {{"--sku", "app", "--version", "1.x"}, 1},
        {{"--sku", "app", "--version", "1.70000"}, 1},
        {{"--sku", "app", "--version", "1.2.3.4.5"}, 1},
        {{"--sku", "app", "--version", "1..2"}, 1},
        {{"--sku", "../app", "--version", "1.1"}, 1},
        {{"--sku", "a/b", "--version", "1.1"}, 1},
        {{"--sku", "app", "--version", "1.1", "--channel", ".."}, 1},
        {{"--sku", "app", "--version", "1.1", "--platform", "win\ndows"}, 1},
        {{"--sku", "app", "--version", "1.1", "--release-notes", "/nonexistent.html"}, 1},
        {{"--sku", "app", "--version", "1.1", "--release-notes", Input("latin1.html").string()}, 1},
        {{"--sku", "app", "--version", "1.1", "--base-url", "ftp://example.com"}, 1},
    };
    for (const BadCase& c : cases)
    {
        // The trace shows the first option value, the second one when present and the last
        // argument, enough to tell the cases apart.
        SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 3 ? c.args[3] : "") + " " + c.args.back());
        testcommon::ProcessResult result = Publish(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    }
    EXPECT_EQ(Publish({"--sku", "app", "--version", "1.1"}, "missing.sh").exitCode, 1);
    // Every attempt failed, so neither a description nor an installer may exist in the catalogue;
    // a refused publish writes nothing.
    EXPECT_FALSE(fs::exists(Catalogue() / "resources/soft/windows/app.json"));
    EXPECT_FALSE(fs::exists(Catalogue() / "files/app-1.1.sh"));
}
}  // namespace
