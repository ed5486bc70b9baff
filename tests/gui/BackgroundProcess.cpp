/*
 * Starts a program with posix_spawn, sending its standard output and standard error to one file
 * and putting the caller's extra environment entries ahead of the inherited ones. The fields pid,
 * reaped and status are shared by all the methods: Running polls with WNOHANG and records the
 * status once the child has been collected, Wait polls Running until the child exits or the
 * timeout passes, and the destructor kills and collects a child that is still uncollected.
 */
#include "BackgroundProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

extern char** environ;

namespace guitest
{
BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv,
                                     const std::vector<std::string>& extraEnvironment,
                                     const std::string& outputFile)
{
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);  // the first definition of a name wins in getenv

    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> env;
    for (const std::string& entry : environment)
        env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is opened in the child, truncated, and created with mode 0644 if it is missing.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Standard error then shares standard output's open file, so both streams land in the file in
    // the order they were written.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawn does no PATH search, so argv[0] must be a path. On failure, pid -1 makes Running
    // false, Wait return -1 and the destructor do nothing.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

BackgroundProcess::~BackgroundProcess()
{
    // A child that has already been collected is not signalled, since its pid may now belong to
    // another process.
    if (pid > 0 && !reaped)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

bool BackgroundProcess::Running()
{
    if (pid <= 0 || reaped)
        return false;
    // waitpid returns 0 while the child runs, and -1 on error, which leaves reaped false.
    if (waitpid(pid, &status, WNOHANG) == pid)
        reaped = true;
    return !reaped;
}

int BackgroundProcess::Wait(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // -1 covers a timeout, a failed spawn, and a child ended by a signal.
    if (!reaped)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}  // namespace guitest
