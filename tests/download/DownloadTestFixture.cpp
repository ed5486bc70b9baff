#include "DownloadTestFixture.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "common/TempDir.h"

extern char** environ;

namespace downloadtest
{
using namespace Veltrix::UpdateManager;

std::string Pattern(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator() & 0xff);
    return bytes;
}

std::string Md5Of(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content.data(), content.size());
    return Poco::DigestEngine::digestToHex(engine.digest());
}

std::string ReferenceMd5(const std::string& content)
{
    testcommon::TempDir dir;
    const std::string file = dir.Write("reference", content);
    const std::string command = "md5sum '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::string();
    char digest[33] = {0};
    const size_t n = std::fread(digest, 1, 32, pipe);
    ::pclose(pipe);
    return std::string(digest, n);
}

long long FileSize(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

DownloadState RunToEnd(BackgroundDownloader& downloader, const DownloadRequest& request)
{
    downloader.StartDownload(request);
    if (!downloader.WaitForTask(std::chrono::seconds(60)))
        throw std::runtime_error("download task did not end");
    return downloader.GetState();
}

CliProcess::CliProcess(const std::vector<std::string>& args, const std::string& outputFolder,
                       const std::vector<std::string>& environment)
    : stdoutPath(outputFolder + "/cli.out"), stderrPath(outputFolder + "/cli.err")
{
    const char* cli = std::getenv("UPDATER_CLI");
    if (cli == nullptr)
        throw std::runtime_error("UPDATER_CLI is not set");
    std::vector<std::string> argvText{cli};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argvText)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e)
        envText.emplace_back(*e);
    envText.insert(envText.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int error = ::posix_spawn(&pid, cli, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start updater-cli");
}

CliProcess::~CliProcess()
{
    if (exitCode < 0 && pid > 0)
    {
        ::kill(pid, SIGKILL);
        Wait();
    }
}

void CliProcess::Signal(int signal) const
{
    ::kill(pid, signal);
}

int CliProcess::Wait()
{
    if (exitCode >= 0)
        return exitCode;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exitCode;
}

std::string CliProcess::Stdout() const
{
    return testcommon::TempDir::Read(stdoutPath);
}

std::string CliProcess::Stderr() const
{
    return testcommon::TempDir::Read(stderrPath);
}
}  // namespace downloadtest
