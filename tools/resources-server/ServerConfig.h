#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Veltrix::ResourcesServer
{
/// How one resources server runs; filled from its command line.
struct ServerConfig
{
    std::filesystem::path catalogue;
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 8080;    // 0: the system picks a free port
    std::string certificateFile;  // both files given: the server speaks HTTPS
    std::string privateKeyFile;
    std::string affinityHeader = DefaultAffinityHeader();  // the request header that names a channel
    int maxThreads = 16;

    bool UsesTls() const { return !certificateFile.empty(); }

    /// Reads `resources-server` arguments (without the program name). On a usage error it
    /// writes the reason to `errors` and answers nothing.
    static std::optional<ServerConfig> Parse(const std::vector<std::string>& args, std::ostream& errors);

    /// The header name the updater is built to send its affinity value in.
    static std::string DefaultAffinityHeader();

    /// The usage text.
    static const char* Usage();
};
}  // namespace Veltrix::ResourcesServer
