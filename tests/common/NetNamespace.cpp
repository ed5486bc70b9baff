/*
 * Reruns the current gtest test in a child process inside a private user and network namespace
 * made by `unshare -rn`, with kNamespaceAddress added to the child's loopback device. An
 * environment marker tells the child it is already inside, so the test body runs there while the
 * parent only reports the child's exit code and output. A probe run first decides whether such
 * namespaces can be created here at all.
 */
#include "common/NetNamespace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "common/RunProcess.h"

namespace testcommon
{
const char* const kNamespaceAddress = "10.99.0.1";

namespace
{
const char* const kMarker = "UPDATER_TEST_IN_NETNS";
const char* const kUnshare = "/usr/bin/unshare";

bool Succeeds(const std::string& program, const std::vector<std::string>& args)
{
    try
    {
        return RunProcess(program, args).exitCode == 0;
    }
    catch (const std::exception&)
    {
        return false;  // not installed
    }
}
}  // namespace

bool InNetNamespace()
{
    return std::getenv(kMarker) != nullptr;
}

NamespaceRun RerunInNetNamespace()
{
    NamespaceRun run;
    // The probe only brings up loopback. A non-zero exit and an unshare that cannot be started
    // both count as unavailable.
    if (!Succeeds(kUnshare, {"-rn", "sh", "-c", "ip link set lo up"}))
    {
        run.reason = "no private network namespace here (unshare -rn / ip unavailable)";
        return run;
    }
    run.available = true;

    char self[4096];
    // One byte is kept free for the terminator, because readlink does not write one.
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
    {
        run.reason = "cannot find the test binary";
        return run;
    }
    self[length] = '\0';
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The filter names exactly this test, e.g. "Suite.Name", so the child runs nothing else.
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    // The marker reaches the test binary through unshare and sh, which pass the environment on.
    const ProcessResult result =
        RunProcess(kUnshare,
                   {"-rn", "sh", "-c",
                    std::string("ip addr add ") + kNamespaceAddress +
                        "/32 dev lo && ip link set lo up && exec \"$0\" --gtest_filter=\"$1\"",
                    self, filter},
                   {{kMarker, "1"}});
    // Both streams are joined, stdout first, to serve as the failure message.
    run.output = result.out + result.err;
    run.exitCode = result.exitCode;
    return run;
}
}  // namespace testcommon
