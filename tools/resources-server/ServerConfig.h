#pragma once

#include <chrono>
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
    int maxThreads = 512;                          // connections served at once, slow and idle ones included
    std::chrono::milliseconds headDeadline{5000};  // a whole request head must arrive within it
    std::chrono::milliseconds idleTimeout{5000};   // a kept-alive connection idle this long is closed
    std::chrono::milliseconds ioTimeout{10000};    // a single read or write of a connection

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
