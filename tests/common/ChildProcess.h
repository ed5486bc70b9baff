#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

/// What a finished child process left behind.
struct ChildResult
{
    int exitCode = -1;  ///< -1 when it did not exit normally
    std::string out;
    std::string err;
};

/// Runs `program` with `arguments` (argv[1..]) and waits for it. `environment` overrides
/// the test's own environment: a value sets the variable, nullopt removes it.
/// Output goes through files, so a chatty child can never block on a full pipe.
inline ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::optional<std::string>>& environment = {})
{
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        const size_t eq = text.find('=');
        if (eq != std::string::npos)
            env[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (const auto& [name, value] : environment)
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    std::vector<std::string> envTexts;
    for (const auto& [name, value] : env)
        envTexts.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& text : envTexts)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argTexts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    char outTemplate[] = "/tmp/child-out-XXXXXX";
    char errTemplate[] = "/tmp/child-err-XXXXXX";
    const int outFd = ::mkstemp(outTemplate);
    const int errFd = ::mkstemp(errTemplate);
    if (outFd < 0 || errFd < 0)
        throw std::runtime_error("mkstemp failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    ::close(errFd);

    ChildResult result;
    if (spawned == 0)
    {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    auto slurp = [](const char* path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        std::filesystem::remove(path);
        return text.str();
    };
    result.out = slurp(outTemplate);
    result.err = slurp(errTemplate);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + program);
    return result;
}

/// The path of updater-cli, handed to every test by ctest.
inline std::string UpdaterCliPath()
{
    const char* path = std::getenv("UPDATER_CLI");
    return path != nullptr ? path : "";
}
