#pragma once

#include <string>
#include <vector>

namespace testcommon
{
/// How a child process ended and what it wrote.
struct ProcessResult
{
    int exitCode = -1;  ///< -1 when it did not exit normally
    std::string out;
    std::string err;
};

/// Runs `program` with `args` (no shell), inheriting the environment, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args);

/// The updater-cli the build made (the UPDATER_CLI environment variable); throws when unset.
std::string CliPath();
}  // namespace testcommon
