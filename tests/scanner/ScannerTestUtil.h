#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace scantest
{
/// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "scantest-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path / name; }

    /// Writes `content` to the relative path, creating the folders on the way.
    std::filesystem::path Write(const std::string& name, const std::string& content) const
    {
        const std::filesystem::path file = path / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
        return file;
    }

    std::filesystem::path path;
};

/// Sets (or, with nullopt, unsets) an environment variable and restores it at scope end.
class ScopedEnv
{
public:
    ScopedEnv(std::string variable, const std::optional<std::string>& value) : name(std::move(variable))
    {
        if (const char* old = std::getenv(name.c_str()))
            previous = old;
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ~ScopedEnv()
    {
        if (previous)
            ::setenv(name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

struct CommandResult
{
    int exitCode = -1;
    std::string out;
};

/// Runs a shell command line and collects its standard output and exit code.
inline CommandResult RunCommand(const std::string& commandLine)
{
    CommandResult result;
    FILE* pipe = ::popen(commandLine.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

/// Single-quotes a text for the shell.
inline std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

/// The updater-cli binary the build made (from UPDATER_CLI).
inline std::string CliPath()
{
    const char* cli = std::getenv("UPDATER_CLI");
    return cli != nullptr ? cli : "updater-cli";
}
}  // namespace scantest

#include <vector>

#include "support/CLog.h"

namespace scantest
{
/// Collects every log line (all channels, from Debug up) while it lives.
class LogCapture : public ILogListener
{
public:
    LogCapture()
    {
        CLog::DestroyInstance();
        CLog* log = CLog::Instance();
        log->SetDefaultThreshold(Debug);
        log->OpenLogFile("/dev/null");
        log->SetListener(this);
    }
    ~LogCapture() override { CLog::DestroyInstance(); }

    void OnLogLine(const std::string& line) override { lines.push_back(line); }

    /// Whether some line has this level name and contains `text`.
    bool Has(const std::string& level, const std::string& text) const
    {
        for (const std::string& line : lines)
            if (line.find("| " + level) != std::string::npos && line.find(text) != std::string::npos)
                return true;
        return false;
    }

    std::string All() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line;
        return all;
    }

    std::vector<std::string> lines;
};
}  // namespace scantest
