#pragma once

#include <string>
#include <vector>

#include "common/BackgroundProcess.h"

namespace testcommon
{
/// How a child process ended and what it wrote.
struct ProcessResult
{
    int exitCode = -1;  ///< 128 + the signal number when a signal ended it
    std::string out;
    std::string err;
};

/// Runs `program` with `args` and `environment` as BackgroundProcess does, and waits for its end.
/// Throws when the program cannot be started.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const EnvironmentOverrides& environment = {});

/// The updater-cli the build made (the UPDATER_CLI environment variable); throws when unset.
std::string CliPath();
}  // namespace testcommon
