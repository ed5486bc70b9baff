/*
 * Starts a child with posix_spawn and tracks it until it is reaped. The constructor builds the
 * child's environment from the test's own plus the overrides. It sends standard output and error
 * to files in a private temporary directory, which Out and Err read back at any time. Running,
 * Wait and the destructor share pid, reaped and status: whichever call reaps the child first
 * stores status and sets reaped, so later calls never wait on the pid again.
 */
#include "common/BackgroundProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>

#include "common/Eventually.h"
#include "common/TempDir.h"

extern char** environ;

namespace testcommon
{
BackgroundProcess::BackgroundProcess(const std::string& program, const std::vector<std::string>& args,
                                     const EnvironmentOverrides& environment)
    : outputs(std::make_unique<TempDir>("updater-process"))
{
    // A map holds one entry per name, so each override below replaces or erases it. emplace keeps
    // the first of any duplicate names in environ.
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        const size_t eq = text.find('=');
        if (eq != std::string::npos)
            variables.emplace(text.substr(0, eq), text.substr(eq + 1));
    }
    for (const auto& [name, value] : environment)
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    // envp points into these strings, so envTexts must stay alive until posix_spawn returns.
    std::vector<std::string> envTexts;
    for (const auto& [name, value] : variables)
        envTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& text : argTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    const std::string outFile = outputs->File("out");
    const std::string errFile = outputs->File("err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With standard input from /dev/null, a child that reads input gets end of file at once.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number rather than setting errno, and any nonzero result means
    // no child was started.
    if (spawned != 0)
    {
        pid = -1;
        throw std::runtime_error("cannot start " + program);
    }
}

BackgroundProcess::~BackgroundProcess()
{
    if (Running())
    {
        ::kill(pid, SIGKILL);
        Wait();
    }
}

bool BackgroundProcess::Running()
{
    if (reaped)
        return false;
    // With WNOHANG, waitpid returns 0 while the child runs. Only a return equal to pid means the
    // child ended and status was filled.
    if (::waitpid(pid, &status, WNOHANG) == pid)
        reaped = true;
    return !reaped;
}

void BackgroundProcess::Signal(int signal)
{
    if (Running())
        ::kill(pid, signal);
}

int BackgroundProcess::Wait()
{
    while (!reaped)
        if (::waitpid(pid, &status, 0) == pid)
            reaped = true;
        else if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    return ExitCode();
}

int BackgroundProcess::Wait(std::chrono::milliseconds bound)
{
    // Eventually polls Running until the child ends or bound passes. On timeout the child is not
    // killed here.
    return Eventually([this] { return !Running(); }, bound) ? ExitCode() : -1;
}

int BackgroundProcess::ExitCode() const
{
    // A death by signal is reported as 128 plus the signal number, e.g. SIGINT (2) gives 130, the
    // value the Ctrl-C test expects from query.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string BackgroundProcess::Out() const
{
    return TempDir::Read(outputs->File("out"));
}

std::string BackgroundProcess::Err() const
{
    return TempDir::Read(outputs->File("err"));
}
}  // namespace testcommon
