#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace guitest
{
/// A program that runs beside the test (RunChild waits for its end instead), started with an
/// argument vector and extra environment variables (added to the test's own), its standard output
/// and error going to one file. Killed by the destructor if it still runs.
class BackgroundProcess
{
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnvironment,
                      const std::string& outputFile);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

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
