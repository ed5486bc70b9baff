/*
 * Runs, replaces and marks programs executable on Linux through POSIX calls. RunProcess starts a
 * child with posix_spawn and blocks in waitpid until it ends, while ReplaceProcess hands the same
 * kind of argument vector to execv. Both build that vector with ToArgv, and both substitute a
 * one-element list holding the program path when the arguments are empty, so the new program
 * always sees a name in argv[0].
 */
#include "platform/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Passed to posix_spawn so the child gets the caller's current environment.
extern char** environ;

namespace platform
{
namespace
{
// execv and posix_spawn want a null-terminated array of mutable C strings.
std::vector<char*> ToArgv(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}
}  // namespace

ProcessOutcome RunProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    ProcessOutcome outcome;
    if (program.empty())
    {
        outcome.error = "empty program path";
        return outcome;
    }
    // The strings must outlive argv, which only points into them.
    const std::vector<std::string> vector = arguments.empty() ? std::vector<std::string>{program} : arguments;
    std::vector<char*> argv = ToArgv(vector);

    pid_t child = 0;
    // posix_spawn, not posix_spawnp: the path is taken as given, never looked up along PATH.
    int rc = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns the error number itself instead of setting errno.
    if (rc != 0)
    {
        outcome.error = std::strerror(rc);
        return outcome;
    }
    outcome.started = true;

    int status = 0;
    pid_t waited = 0;
    // Retries when a signal interrupts the wait. On any other failure started stays true but
    // exited stays false, so Succeeded() answers false.
    do
        waited = ::waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    if (waited < 0)
    {
        outcome.error = std::strerror(errno);
        return outcome;
    }
    if (WIFEXITED(status))
    {
        outcome.exited = true;
        outcome.exitCode = WEXITSTATUS(status);
    }
    else if (WIFSIGNALED(status))
    {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}

bool AddOwnerExecute(const std::string& path, std::string* error)
{
    struct stat info
    {
    };
    // stat runs first so that chmod keeps the existing permission bits (07777 drops the file-type
    // bits) and only adds the owner's execute bit. Short-circuiting means chmod never runs after a
    // failed stat, and errno then comes from whichever call failed.
    if (::stat(path.c_str(), &info) != 0 || ::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR) != 0)
    {
        if (error != nullptr)
            *error = std::strerror(errno);
        return false;
    }
    return true;
}

std::string ReplaceProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty())
        return "empty program path";
    const std::vector<std::string> vector = arguments.empty() ? std::vector<std::string>{program} : arguments;
    std::vector<char*> argv = ToArgv(vector);
    ::execv(program.c_str(), argv.data());
    // execv returns only on failure, with errno set.
    return std::strerror(errno);
}
}  // namespace platform
