#include "common/RunProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>

#include "common/TempDir.h"

extern char** environ;

namespace testcommon
{
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args)
{
    // Output goes to files, so a chatty child can never block on a full pipe.
    TempDir folder("updater-run");
    const std::string outFile = folder.File("out");
    const std::string errFile = folder.File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    ProcessResult result;
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = TempDir::Read(outFile);
    result.err = TempDir::Read(errFile);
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
