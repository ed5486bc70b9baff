// Answers a hostile resources server may give, through `updater-cli query` and `update` with
// the log on the console at debug level: neither command may crash, act on an element it
// rejected, let server text drive the terminal, or log a URL's password.
#include <gtest/gtest.h>

#include <boost/algorithm/string/predicate.hpp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "common/RunProcess.h"
#include "common/ScriptedHttpServer.h"
#include "common/TempDir.h"

using testcommon::RecordedRequest;
using testcommon::ScriptedReply;

namespace
{
const char* const kSku = "K";
// Retitles the terminal, then clears it.
const std::string kTerminalAttack = "\x1b]0;owned\x07\x1b[2J";

// One element for kSku with its installer at `permalink`; `extra` adds fields.
std::string Element(const std::string& permalink, const std::string& extra = "",
                    const std::string& version = "9.0")
{
    return R"({"product_sku":"K","resources_site_link":"https://page/k","version":")" + version +
           R"(","permalink":")" + permalink + "\"" + extra + "}";
}

std::string Answer(const std::string& element)
{
    return "{\"resources\":[" + element + "]}";
}

struct HostileCase
{
    const char* what;
    // The resources answer; `files` is the base URL of the installer folder.
    std::function<ScriptedReply(const std::string& files)> answer;
    int queryExit;
    int updateExit;     // -1: any
    std::string shown;  // must appear in the output of both commands
};

class HostileAnswersTest : public ::testing::Test
{
protected:
    testcommon::ProcessResult Cli(const std::vector<std::string>& arguments)
    {
        return testcommon::RunProcess(testcommon::CliPath(), arguments,
                                      {{"HOME", dir.Path()},
                                       {"XDG_CONFIG_HOME", dir.File("config")},
                                       {"UPDATER_LOG", "-"},
                                       {"UPDATER_LOG_LEVEL", "debug"},
                                       {"XDG_RUNTIME_DIR", std::nullopt},
                                       {"XDG_CACHE_HOME", std::nullopt}});
    }

    testcommon::TempDir dir{"hostile-answers"};
};

// The log lines of an output; the query's own result (which shows the permalink as the server
// gave it) is not a log line.
std::string LogLines(const std::string& output)
{
    std::istringstream lines(output);
    std::string line;
    std::string log;
    while (std::getline(lines, line))
        if (line.find("[LOG]") != std::string::npos)
            log += line + "\n";
    return log;
}

TEST_F(HostileAnswersTest, QueryAndUpdateStayInControl)
{
    const std::string marker = dir.File("installer-ran");
    const std::string installer = "#!/bin/sh\ntouch '" + marker + "'\n";
    const HostileCase cases[] = {
        {"100 000 nested arrays",
         [](const std::string&) { return ScriptedReply::Ok(std::string(100000, '[')); }, 1, 1,
         "nesting deeper than 64 levels"},
        {"nesting just past the limit inside the element",
         [](const std::string& files)
         {
             return ScriptedReply::Ok(Answer(
                 Element(files + "setup.sh", ",\"x\":" + std::string(64, '[') + std::string(64, ']'))));
         },
         1, 1, "nesting deeper than 64 levels"},
        {"a component whose size is not a number",
         [](const std::string& files)
         {
             return ScriptedReply::Ok(
                 Answer(Element(files + "setup.sh",
                                R"(,"components":[{"permalink":")" + files +
                                    R"(c.bin","checksum":"c","hash":"h","kind":"data","size":"abc"}])")));
         },
         0, 1, "invalid description data"},
        {"terminal escapes in an error body",
         [](const std::string&) { return ScriptedReply::Status(500, "oops " + kTerminalAttack); }, 1, 1,
         "oops \\x1b]0;owned\\x07\\x1b[2J"},
        {"terminal escapes in a header value",
         [](const std::string& files)
         { return ScriptedReply::Ok(Answer(Element(files + "setup.sh"))).Header("X-Note", kTerminalAttack); },
         0, -1, "X-Note: \\x1b]0;owned\\x07\\x1b[2J"},
        {"terminal escapes in a description field",
         [](const std::string& files)
         { return ScriptedReply::Ok(Answer(Element(files + "setup.sh", "", R"(9.0\u001b]0;owned)"))); },
         0, -1, ""},
        {"a password in the permalink",
         [](const std::string& files)
         {
             const std::string withPassword =
                 "http://user:s3cret@" + files.substr(std::string("http://").size());
             return ScriptedReply::Ok(Answer(Element(withPassword + "setup.sh")));
         },
         0, -1, ""},
    };

    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        testcommon::ScriptedHttpServer server;
        const std::string files = server.Url("/files/");
        // `files` is copied into the handler: the server's threads may still hold the handler
        // after this iteration's locals are gone, until the server itself stops.
        server.SetHandler(
            [&, files](const RecordedRequest& request)
            {
                if (boost::starts_with(request.target, "/files/setup.sh"))
                    return ScriptedReply::Ok(installer);
                return c.answer(files);
            });
        std::filesystem::remove(marker);

        const testcommon::ProcessResult query = Cli({"query", "--server", server.Url(""), kSku});
        const testcommon::ProcessResult update =
            Cli({"update", "--product-sku", kSku, "--server", server.Url("")});
        EXPECT_EQ(query.exitCode, c.queryExit) << query.out << query.err;
        if (c.updateExit >= 0)
            EXPECT_EQ(update.exitCode, c.updateExit) << update.out << update.err;
        for (const testcommon::ProcessResult* run : {&query, &update})
        {
            const std::string output = run->out + run->err;
            EXPECT_NE(output.find(c.shown), std::string::npos) << output;
            EXPECT_EQ(output.find("\x1b]"), std::string::npos) << output;
            EXPECT_EQ(output.find("\x1b[2J"), std::string::npos) << output;
            EXPECT_EQ(LogLines(output).find("s3cret"), std::string::npos) << output;
        }
        if (c.updateExit == 1)
        {
            // A rejected answer is not acted on: nothing is downloaded, nothing runs.
            for (const RecordedRequest& request : server.Requests())
                EXPECT_FALSE(boost::starts_with(request.target, "/files/")) << request.target;
            EXPECT_FALSE(std::filesystem::exists(marker));
        }
    }
}
}  // namespace
