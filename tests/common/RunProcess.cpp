/*
 * Runs a program to completion through BackgroundProcess and collects its exit code, standard
 * output and standard error. Also returns the CLI path from UPDATER_CLI, treating an empty value
 * as unset.
 */
#include "common/RunProcess.h"

#include <cstdlib>
#include <stdexcept>

namespace testcommon
{
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const EnvironmentOverrides& environment)
{
    BackgroundProcess process(program, args, environment);
    ProcessResult result;
    // Output is read only after Wait returns.
    result.exitCode = process.Wait();
    result.out = process.Out();
    result.err = process.Err();
    return result;
}

std::string CliPath()
{
    const char* path = std::getenv("UPDATER_CLI");
    if (path == nullptr || *path == '\0')
        throw std::runtime_error("UPDATER_CLI is not set");
    return path;
}
}  // namespace testcommon
