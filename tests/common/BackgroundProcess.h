#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testcommon
{
class TempDir;

/// Changes to the test's own environment for a child: a value sets the variable, nullopt removes it.
using EnvironmentOverrides = std::map<std::string, std::optional<std::string>>;

/// A program running beside the test: started with `program` and `args` (argv[1..]; no shell, no
/// PATH search), the test's environment with `environment` applied, standard input from /dev/null
/// and standard output and error each going to a file (so a chatty child can never block on a full
/// pipe). Killed by the destructor if it still runs.
class BackgroundProcess
{
public:
    /// Throws when the program cannot be started.
    BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                      const EnvironmentOverrides& environment = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    /// Whether it has not ended yet.
    bool Running();
    /// Sends `signal` unless it has already ended.
    void Signal(int signal);
    /// Waits for the end: the exit code, or 128 + the signal number when a signal ended it.
    int Wait();
    /// Like Wait(), but answers -1 when `bound` passed first (the process keeps running).
    int Wait(std::chrono::milliseconds bound);

    /// What it wrote to standard output and standard error so far.
    std::string Out() const;
    std::string Err() const;

private:
    int ExitCode() const;

    std::unique_ptr<TempDir> outputs;
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};
}  // namespace testcommon
