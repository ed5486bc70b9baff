#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace guitest
{
/// A program started with an argument vector and extra environment variables (added to the
/// test's own), its standard output and error going to one file. Killed by the destructor if it
/// still runs.
class ChildProcess
{
public:
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                 const std::string& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid > 0; }
    /// Waits for the end: the exit code, or -1 on time-out (the process keeps running) or when it
    /// died from a signal.
    int Wait(std::chrono::milliseconds timeout);
    bool Running();

private:
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
};
}  // namespace guitest
