#pragma once

#include <string>
#include <vector>

namespace platform
{
/// How a child process ended.
struct ProcessOutcome
{
    bool started = false;  // the program could be started at all
    bool exited = false;   // it ended through exit() (not by a signal)
    int exitCode = -1;     // valid when `exited`
    int signal = 0;        // the signal that ended it, when not `exited`
    std::string error;     // why it could not be started or waited for

    /// Started, exited normally, and with exit status 0.
    bool Succeeded() const { return started && exited && exitCode == 0; }
};

/// Starts `program` with the argument vector `arguments` (arguments[0] is what the child sees as
/// its own name; pass the program path there) and waits for it to end. No shell is involved and
/// `program` is used exactly as given: a name without a "/" is not searched along PATH.
/// The child inherits the environment, the working folder and the standard streams.
ProcessOutcome RunProcess(const std::string& program, const std::vector<std::string>& arguments);

/// Adds the owner's execute bit to the file's permissions (a downloaded installer arrives without it).
/// False, with `error` filled, when the file cannot be inspected or changed.
bool AddOwnerExecute(const std::string& path, std::string* error = nullptr);

/// Replaces the calling process with `program`, run with `arguments` as its argument vector
/// (arguments[0] included, unchanged; pass the program path there by convention). Exec semantics:
/// no shell, no PATH search and no extension probing; the new program keeps the process id and
/// inherits open descriptors that are not close-on-exec. On success this never returns and no
/// clean-up of the calling process runs (no static destructors). It returns only when the
/// replacement failed, with the reason; the caller then ends with exit code 1.
std::string ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments);
}  // namespace platform
