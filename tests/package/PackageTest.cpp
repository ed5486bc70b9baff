// The Debian packages as scripts/package.sh makes them from this build: their control fields,
// their files, lintian's verdict, and the programs run from a throwaway root they are unpacked
// into (the libraries they link come from the system, as the packages' dependencies promise).
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "UpdaterVersion.h"
#include "common/RunProcess.h"
#include "common/TempDir.h"

namespace fs = std::filesystem;

namespace
{
// A built package: `name` is the Debian package name its control file must carry, and `file` is
// the path of its .deb inside the suite's temporary folder.
struct Package
{
    std::string name;
    std::string file;
};

class PackageTest : public ::testing::Test
{
protected:
    // Built and unpacked once: cpack with dpkg-shlibdeps and lintian take seconds each.
    static void SetUpTestSuite()
    {
        // `dir` lives across every test of the suite and holds the debs folder, the shared unpack
        // root and any files the tests write; TearDownTestSuite drops it.
        dir = std::make_unique<testcommon::TempDir>("package-test");
        // The packaging script runs with --no-build against this build's binary folder, so it
        // packages what was already compiled; each line it prints is read below as one produced
        // file.
        const testcommon::ProcessResult built = testcommon::RunProcess(
            "/bin/bash", {UPDATER_SOURCE_DIR "/scripts/package.sh", "--no-build", dir->File("debs")},
            {{"BUILD_DIR", UPDATER_BINARY_DIR}});
        // A failed ASSERT here leaves SetUpTestSuite before `packages` is filled, and SetUp then
        // turns the empty list into a skip for every test.
        ASSERT_EQ(built.exitCode, 0) << built.err;
        // The order matters: tests index `packages[0]` as the updater and `packages[1]` as the
        // resources server, and the `expected` tables follow the same order.
        packages = {{"updater", dir->File("debs/updater_" UPDATER_PACKAGE_VERSION "_amd64.deb")},
                    {"updater-resources-server",
                     dir->File("debs/updater-resources-server_" UPDATER_PACKAGE_VERSION "_amd64.deb")}};
        // Only the count of printed lines is checked: exactly two, one per package.
        std::istringstream listed(built.out);
        std::vector<std::string> files;
        for (std::string line; std::getline(listed, line);)
            files.push_back(fs::path(line).filename().string());
        ASSERT_EQ(files.size(), 2u) << built.out;
        for (const Package& package : packages)
        {
            ASSERT_TRUE(fs::exists(package.file)) << package.file << "\n" << built.out;
            // Both packages unpack into the same root folder, so Root() reaches files of either
            // package.
            const testcommon::ProcessResult extracted =
                testcommon::RunProcess("/usr/bin/dpkg-deb", {"-x", package.file, dir->File("root")});
            ASSERT_EQ(extracted.exitCode, 0) << extracted.err;
        }
    }
    static void TearDownTestSuite() { dir.reset(); }

    // Suite setup failed before `packages` was filled, so tests that index packages[0] and
    // packages[1] are skipped instead of reading an empty vector.
    void SetUp() override
    {
        if (packages.empty())
            GTEST_SKIP() << "no packages were built";
    }

    // Reads one control field with dpkg-deb -f and strips trailing newlines; "amd64\n" gives
    // "amd64". If the output is all newlines, find_last_not_of returns npos, npos + 1 wraps to 0,
    // and the result is empty.
    static std::string Field(const Package& package, const std::string& field)
    {
        const testcommon::ProcessResult result =
            testcommon::RunProcess("/usr/bin/dpkg-deb", {"-f", package.file, field});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out.substr(0, result.out.find_last_not_of('\n') + 1);
    }

    // Maps an installed path such as "/usr/bin/updater" onto the unpack root by plain text
    // concatenation, so `path` must begin with "/"; Root("") gives the root itself.
    static std::string Root(const std::string& path) { return dir->File("root") + path; }

    static inline std::unique_ptr<testcommon::TempDir> dir;
    static inline std::vector<Package> packages;
};

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The package names of a Depends field: "a (>= 1), b | c" gives a, b and c.
std::set<std::string> DependencyNames(const std::string& depends)
{
    std::set<std::string> names;
    // Parenthesised version constraints and every , or | become spaces, and the rest splits on
    // whitespace: "a (>= 1), b | c" leaves a, b and c. Both sides of an alternative count as
    // dependencies.
    std::istringstream words(std::regex_replace(depends, std::regex("\\([^)]*\\)|[,|]"), " "));
    for (std::string word; words >> word;)
        names.insert(word);
    return names;
}

TEST_F(PackageTest, ControlFieldsCarryTheVersionAndDebianDependencies)
{
    struct Expected
    {
        std::string section;
        std::vector<std::string> depends;
        std::vector<std::string> notDepends;
    };
    // The libraries each program links, named by their Debian packages; the server never pulls
    // in the window toolkit's X libraries.
    const std::vector<Expected> expected = {
        {"utils",
         {"libpoconet80", "libpoconetssl80", "libpocofoundation80", "libboost-filesystem1.74.0", "libstdc++6",
          "libfreetype6", "libx11-6", "libxinerama1", "fontconfig-config"},
         {}},
        {"net",
         {"libpoconet80", "libpoconetssl80", "libpocofoundation80", "libstdc++6"},
         {"libx11-6", "libfreetype6"}},
    };
    // `expected[i]` belongs to `packages[i]`.
    for (std::size_t i = 0; i < packages.size(); ++i)
    {
        const Package& package = packages[i];
        SCOPED_TRACE(package.name);
        EXPECT_EQ(Field(package, "Package"), package.name);
        EXPECT_EQ(Field(package, "Version"), UPDATER_PACKAGE_VERSION);
        // Besides matching the package version, the version must begin with the program version
        // followed by a dash, the Debian revision coming after it.
        EXPECT_EQ(Field(package, "Version").rfind(std::string(UPDATER_VERSION) + "-", 0), 0u);
        EXPECT_EQ(Field(package, "Architecture"), "amd64");
        EXPECT_EQ(Field(package, "Section"), expected[i].section);
        const std::string depends = Field(package, "Depends");
        const std::set<std::string> names = DependencyNames(depends);
        // `names` is a set, so count gives 1 or 0 and a package named twice in Depends still
        // counts once.
        for (const std::string& name : expected[i].depends)
            EXPECT_EQ(names.count(name), 1u) << name << " in " << depends;
        for (const std::string& name : expected[i].notDepends)
            EXPECT_EQ(names.count(name), 0u) << name << " in " << depends;
    }
}

TEST_F(PackageTest, HoldTheProgramsManualPagesServiceAndDocumentation)
{
    const std::vector<std::vector<std::string>> expected = {
        {"./usr/bin/updater", "./usr/bin/updater-cli", "./usr/share/man/man1/updater.1.gz",
         "./usr/share/man/man1/updater-cli.1.gz", "./usr/share/doc/updater/copyright",
         "./usr/share/doc/updater/changelog.Debian.gz"},
        {"./usr/bin/resources-server", "./usr/share/man/man1/resources-server.1.gz",
         "./lib/systemd/system/updater-resources-server.service", "./etc/default/updater-resources-server",
         "./usr/share/doc/updater-resources-server/copyright",
         "./usr/share/doc/updater-resources-server/changelog.Debian.gz"},
    };
    for (std::size_t i = 0; i < packages.size(); ++i)
    {
        SCOPED_TRACE(packages[i].name);
        const testcommon::ProcessResult listing =
            testcommon::RunProcess("/usr/bin/dpkg-deb", {"-c", packages[i].file});
        ASSERT_EQ(listing.exitCode, 0) << listing.err;
        // Each expected path must appear as a whole listing entry: after a space and before the
        // line's end.
        for (const std::string& path : expected[i])
            EXPECT_TRUE(std::regex_search(listing.out, std::regex(" " + path + "\n"))) << path << "\n"
                                                                                       << listing.out;
        // Every entry belongs to root: a package never installs files owned by the builder.
        std::istringstream lines(listing.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(Contains(line, " root/root ")) << line;
    }

    // Only the server package's defaults file is a conffile; dpkg-deb -I with "conffiles" prints
    // that control member, one path per line.
    const testcommon::ProcessResult conffiles =
        testcommon::RunProcess("/usr/bin/dpkg-deb", {"-I", packages[1].file, "conffiles"});
    EXPECT_EQ(conffiles.out, "/etc/default/updater-resources-server\n");

    // systemd accepts the unit without a complaint. It checks that the program exists, so the copy
    // it reads names the unpacked one.
    std::string unit =
        testcommon::TempDir::Read(Root("/lib/systemd/system/updater-resources-server.service"));
    const std::string program = "/usr/bin/resources-server";
    // The unit must start the packaged program followed by arguments. The ASSERT keeps the replace
    // below from running with npos, and the replace swaps the first occurrence of the program path
    // for the unpacked copy.
    ASSERT_NE(unit.find("ExecStart=" + program + " "), std::string::npos) << unit;
    unit.replace(unit.find(program), program.size(), Root(program));
    const testcommon::ProcessResult verified =
        testcommon::RunProcess("/usr/bin/systemd-analyze",
                               {"verify", "--man=no", dir->Write("updater-resources-server.service", unit)});
    EXPECT_EQ(verified.exitCode, 0) << verified.err;
    // Empty combined output means systemd-analyze printed no warnings at all, not only that it
    // exited with 0.
    EXPECT_EQ(verified.out + verified.err, "");
}

TEST_F(PackageTest, LintianReportsNoError)
{
    const testcommon::ProcessResult lintian =
        testcommon::RunProcess("/usr/bin/lintian", {"--no-cfg", packages[0].file, packages[1].file});
    EXPECT_EQ(lintian.exitCode, 0) << lintian.out << lintian.err;
    std::istringstream lines(lintian.out);
    // Only lines starting with "E: " fail the test; warnings and informational tags are allowed.
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

TEST_F(PackageTest, UnpackedProgramsRun)
{
    const testcommon::ProcessResult help = testcommon::RunProcess(Root("/usr/bin/updater-cli"), {"help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    // The help text must start with the usage line and list publish as a command indented by two
    // spaces at the start of a line.
    EXPECT_EQ(help.out.rfind("Usage: updater-cli COMMAND", 0), 0u) << help.out;
    EXPECT_TRUE(Contains(help.out, "\n  publish ")) << help.out;

    // --version needs no display, even for the window program.
    for (const std::string program : {"updater", "updater-cli", "resources-server"})
    {
        const testcommon::ProcessResult version =
            testcommon::RunProcess(Root("/usr/bin/" + program), {"--version"}, {{"DISPLAY", std::nullopt}});
        EXPECT_EQ(version.exitCode, 0) << program << ": " << version.err;
        // Each program prints exactly its own name, a space, the version and one newline.
        EXPECT_EQ(version.out, program + " " + UPDATER_VERSION + "\n");
    }
}

TEST_F(PackageTest, ExampleConfigurationServesWhatUpdaterCliPublishes)
{
    // The service's command line with the packaged example options, on a free port instead of the
    // example's fixed one (a later --port wins).
    const std::string catalogue = dir->File("catalogue");
    const std::string installer = dir->Write("app-1.1.sh", "#!/bin/sh\n");
    // The unpacked updater-cli writes the catalogue, publishing a one-line script as version 1.1
    // of sku "app" so the server has one entry to serve.
    const testcommon::ProcessResult published = testcommon::RunProcess(
        Root("/usr/bin/updater-cli"), {"publish", installer, "--catalogue", catalogue, "--sku", "app",
                                       "--version", "1.1", "--base-url", "http://updates.example.com"});
    ASSERT_EQ(published.exitCode, 0) << published.err;

    Poco::Pipe out;
    Poco::Pipe err;
    // The shell sources the packaged defaults with set -a, which exports every variable it
    // assigns. It then execs the server, so the launched process is the server itself and the
    // termination request reaches it. $1 is the unpack root and $2 the catalogue.
    // $RESOURCES_SERVER_OPTIONS is unquoted so it splits into separate options.
    Poco::ProcessHandle server = Poco::Process::launch(
        "/bin/sh",
        {"-c",
         "set -a; . \"$1/etc/default/updater-resources-server\"; exec \"$1/usr/bin/resources-server\" "
         "--catalogue \"$2\" $RESOURCES_SERVER_OPTIONS --port 0",
         "sh", Root(""), catalogue},
        nullptr, &out, &err);
    // The server's first line on stdout is its base URL; with port 0 the system picks a free port,
    // and the URL tells which one.
    Poco::PipeInputStream outStream(out);
    std::string baseUrl;
    std::getline(outStream, baseUrl);
    ASSERT_EQ(baseUrl.rfind("http://127.0.0.1:", 0), 0u) << baseUrl;

    Poco::Net::HTTPClientSession session("127.0.0.1", Poco::URI(baseUrl).getPort());
    // Asks for the latest resource of sku "app" on this build's platform key; the body must name
    // product_sku and the file published above.
    Poco::Net::HTTPRequest request("GET", "/api/resources/soft/app/" UPDATER_PLATFORM_KEY "/latest");
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::string body;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
    EXPECT_EQ(response.getStatus(), Poco::Net::HTTPResponse::HTTP_OK);
    EXPECT_TRUE(Contains(body, "\"product_sku\"")) << body;
    EXPECT_TRUE(Contains(body, "app-1.1.sh")) << body;

    // The server is asked to terminate and must then exit with status 0, so a clean stop on that
    // request is part of what is tested.
    Poco::Process::requestTermination(server.id());
    EXPECT_EQ(server.wait(), 0);
}
}  // namespace
