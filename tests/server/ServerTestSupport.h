#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ServerTest
{
/// A folder under the system's temporary folder, removed with everything in it.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& content);
std::string ReadFile(const std::filesystem::path& path);

/// One HTTP answer as the client saw it.
struct Reply
{
    int status = 0;
    std::map<std::string, std::string> headers;
    std::string body;
};

/// Sends one request to 127.0.0.1:port with the target exactly as given.
Reply Fetch(std::uint16_t port, const std::string& method, const std::string& target,
            const std::map<std::string, std::string>& headers = {});

/// The result of a finished program.
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Runs a program with arguments (no shell) and waits for it.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args);

/// The updater-cli binary the build made (from UPDATER_CLI).
std::string CliPath();
}  // namespace ServerTest
