/*
 * Tests platform::RunProcess, AddOwnerExecute and ReplaceProcess against stub scripts from
 * WriteStub, which record the arguments they get into a file read back with ReadLines and exit
 * with a chosen status. A RunProcess outcome tells apart a program that never started, one that
 * exited with a code and one that died by a signal. ReplaceProcess runs in a forked child because
 * it only returns when the replacement failed.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include "common/StubProgram.h"
#include "common/TempDir.h"
#include "platform/Process.h"

namespace fs = boost::filesystem;
using testcommon::ReadLines;
using testcommon::TempDir;
using testcommon::WriteStub;

TEST(ProcessTest, PassesTheArgumentVectorUnchangedAndReportsTheExitStatus)
{
    TempDir temp;
    const fs::path record = temp.File("args");
    const fs::path stub = WriteStub(temp.File("stub.sh"), record, 0);
    // AddOwnerExecute must report success, and the owner execute bit must then be set on the stub.
    ASSERT_TRUE(platform::AddOwnerExecute(stub.string()));
    EXPECT_TRUE((fs::status(stub).permissions() & fs::owner_exe) != 0);

    // The first element is argv[0]. The stub records only the arguments after it, so the record
    // must hold the other four exactly, the empty one and the shell metacharacters included, which
    // shows no shell split or expanded them.
    platform::ProcessOutcome outcome =
        platform::RunProcess(stub.string(), {stub.string(), "two words", "", "$HOME;|&", "\"quoted\""});
    EXPECT_TRUE(outcome.Succeeded());
    EXPECT_EQ(ReadLines(record), (std::vector<std::string>{"two words", "", "$HOME;|&", "\"quoted\""}));

    struct Case
    {
        const char* script;
        bool started, exited, succeeded;
        int exitCode;
    };
    const Case cases[] = {
        {"exit 0", true, true, true, 0},
        {"exit 3", true, true, false, 3},
        {"kill -TERM $$", true, false, false, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.script);
        outcome = platform::RunProcess("/bin/sh", {"/bin/sh", "-c", c.script});
        EXPECT_EQ(outcome.started, c.started);
        EXPECT_EQ(outcome.exited, c.exited);
        EXPECT_EQ(outcome.Succeeded(), c.succeeded);
        if (c.exited)
            EXPECT_EQ(outcome.exitCode, c.exitCode);
        else
            EXPECT_EQ(outcome.signal, SIGTERM);
    }
}

TEST(ProcessTest, StartFailuresAreFailures)
{
    TempDir temp;
    const fs::path notExecutable = temp.Write("plain.sh", "#!/bin/sh\nexit 0\n");
    // "sh" would be found along PATH by a shell; here it names a file in the working folder.
    for (const std::string& program :
         {temp.File("missing"), notExecutable.string(), std::string("sh"), std::string()})
    {
        SCOPED_TRACE(program);
        platform::ProcessOutcome outcome = platform::RunProcess(program, {program});
        EXPECT_FALSE(outcome.started);
        EXPECT_FALSE(outcome.Succeeded());
        EXPECT_FALSE(outcome.error.empty());
    }
    EXPECT_FALSE(platform::AddOwnerExecute(temp.File("missing")));
}

// The replacement runs in a forked child, which then either becomes the new program or exits 1.
TEST(ProcessTest, ReplaceProcessRunsTheProgramInPlaceOrReturnsTheReason)
{
    TempDir temp;
    const fs::path record = temp.File("args");
    const fs::path stub = WriteStub(temp.File("stub.sh"), record, 7);
    ASSERT_TRUE(platform::AddOwnerExecute(stub.string()));

    auto runInChild = [](const std::string& program, const std::vector<std::string>& arguments)
    {
        // ReplaceProcess returns only with an error, so the child exits 1; 99 would mark an empty
        // error returned all the same. A stub that really replaced the child exits with its own
        // code, 7.
        pid_t child = ::fork();
        if (child == 0)
        {
            std::string error = platform::ReplaceProcess(program, arguments);
            ::_exit(error.empty() ? 99 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal counts as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(runInChild(stub.string(), {stub.string(), "--flag", "a b"}), 7);
    EXPECT_EQ(ReadLines(record), (std::vector<std::string>{"--flag", "a b"}));
    EXPECT_EQ(runInChild(temp.File("missing"), {"missing"}), 1);
    // The bare name "sh" is not looked up along PATH, so the replacement fails and the child exits
    // 1.
    EXPECT_EQ(runInChild("sh", {"sh", "-c", "exit 0"}), 1);
}
