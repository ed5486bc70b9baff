#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/RunProcess.h"
#include "common/TempDir.h"

namespace ServerTest
{
using testcommon::CliPath;
using testcommon::RunProcess;
using testcommon::TempDir;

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
}  // namespace ServerTest
