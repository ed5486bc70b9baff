/*
 * Performs the process's last step: it takes the target path from the first relaunch argument and,
 * when a relaunch was requested, replaces the process with the product, using the global relaunch
 * state by default.
 */
#include "app/shell/Relaunch.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/shell/CommandLine.h"
#include "platform/Process.h"

namespace Veltrix::Updater
{
std::string RelaunchTargetPath(const std::string& firstArgument)
{
    std::string path = firstArgument;
    // At most one quote is removed from each end: ""x"" becomes "x".
    if (!path.empty() && path.front() == '"')
        path.erase(0, 1);
    if (!path.empty() && path.back() == '"')
        path.pop_back();
    return path;
}

void RunRelaunchStep(bool relaunchRequested, const std::vector<std::string>& relaunchArguments)
{
    if (!relaunchRequested || relaunchArguments.empty())
        return;
    // The replacement discards whatever still sits in the stream buffers.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    platform::ReplaceProcess(RelaunchTargetPath(relaunchArguments.front()), relaunchArguments);
    // Reaching this line means the replacement did not happen.
    std::exit(1);
}

void RunRelaunchStep()
{
    RunRelaunchStep(relaunchRequested, relaunchArguments);
}
}  // namespace Veltrix::Updater
