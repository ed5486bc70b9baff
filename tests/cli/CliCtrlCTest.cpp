// Ctrl-C ends updater-cli's network commands at once, even while the server drips its answer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "common/BackgroundProcess.h"
#include "common/Eventually.h"
#include "common/RunProcess.h"
#include "common/ScriptedHttpServer.h"
#include "common/TempDir.h"

using namespace std::chrono_literals;
using testcommon::ScriptedHttpServer;
using testcommon::ScriptedReply;

TEST(CliCtrlC, EndsADrippingTransfer)
{
    struct Row
    {
        const char* command;
        std::vector<std::string> args;  // after the server's URL is put in for "URL"
        int exit;
        const char* out;
    };
    testcommon::TempDir dir;
    const std::string file = dir.File("setup.exe");
    const Row rows[] = {
        {"download", {"download", "URL/setup.exe", file, "--md5", std::string(32, '0')}, 1, "paused\n"},
        {"query", {"query", "--server", "URL", "A"}, 128 + SIGINT, ""},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.command);
        ScriptedHttpServer server;
        server.SetHandler(
            [](const testcommon::RecordedRequest&)
            {
                ScriptedReply reply = ScriptedReply::Ok(std::string(100000, 'x'));
                reply.dripEvery = 1000ms;
                return reply;
            });
        std::vector<std::string> args = row.args;
        for (std::string& arg : args)
            if (arg.rfind("URL", 0) == 0)
                arg = server.Url().substr(0, server.Url().size() - 1) + arg.substr(3);
        testcommon::BackgroundProcess cli(testcommon::CliPath(), args);
        ASSERT_TRUE(testcommon::Eventually([&] { return server.Requests().size() == 1; })) << cli.Err();
        cli.Signal(SIGINT);
        // Within a second in fact; the test only rules out a hang.
        EXPECT_EQ(cli.Wait(10s), row.exit) << cli.Err();
        EXPECT_EQ(cli.Out(), row.out);
    }
}
