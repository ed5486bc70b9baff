#include "common/NetNamespace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace testcommon
{
const char* const kNamespaceAddress = "10.99.0.1";

namespace
{
const char* const kMarker = "UPDATER_TEST_IN_NETNS";

std::string ReadAll(FILE* pipe)
{
    std::string text;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        text.append(chunk.data(), n);
    return text;
}
}  // namespace

bool InNetNamespace()
{
    return std::getenv(kMarker) != nullptr;
}

NamespaceRun RerunInNetNamespace()
{
    NamespaceRun run;
    if (std::system("unshare -rn sh -c 'ip link set lo up' >/dev/null 2>&1") != 0)
    {
        run.reason = "no private network namespace here (unshare -rn / ip unavailable)";
        return run;
    }
    run.available = true;

    char self[4096];
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
    {
        run.reason = "cannot find the test binary";
        return run;
    }
    self[length] = '\0';
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    const std::string command = std::string("unshare -rn sh -c 'ip addr add ") + kNamespaceAddress +
                                "/32 dev lo && ip link set lo up && " + kMarker +
                                "=1 exec \"$0\" --gtest_filter=\"$1\"' '" + self + "' '" + filter + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        run.reason = "popen failed";
        return run;
    }
    run.output = ReadAll(pipe);
    int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
}  // namespace testcommon
