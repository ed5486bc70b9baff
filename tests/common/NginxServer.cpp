/*
 * Runs a private nginx for tests, with every path in its configuration (pid, logs, temp folders,
 * document root) inside one temporary folder. The constructor writes a configuration for a probed
 * free port, starts nginx in the foreground as a BackgroundProcess, and waits until that port
 * accepts connections. It retries with a new port up to five times. Put and Url address files
 * under the root through that port. The destructor sends SIGTERM and waits for the process to end.
 */
#include "common/NginxServer.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "common/Eventually.h"

namespace testcommon
{
namespace
{
const char* const kNginx = "/usr/sbin/nginx";

unsigned short FreePort()
{
    // Binding port 0 lets the kernel choose a free port; the probe socket is released on return,
    // so nginx can bind the port.
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    return probe.address().port();
}

bool Accepts(unsigned short port)
{
    try
    {
        Poco::Net::StreamSocket socket;
        // One-second connect timeout; any failure, refused or timed out, counts as not yet
        // listening.
        socket.connect(Poco::Net::SocketAddress("127.0.0.1", port), Poco::Timespan(1, 0));
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}
}  // namespace

bool NginxServer::Available()
{
    return ::access(kNginx, X_OK) == 0;
}

NginxServer::NginxServer(const std::string& extraServerConfig)
{
    std::filesystem::create_directories(Root());
    std::filesystem::create_directories(folder.File("temp"));
    // The port is free when probed but may be taken before nginx binds it: try a few.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (Start(extraServerConfig))
            return;
    // Reached only after five failed starts; the error log of the last attempt explains why.
    throw std::runtime_error("nginx did not start:\n" + ErrorLog());
}

NginxServer::~NginxServer()
{
    StopProcess();
}

bool NginxServer::Start(const std::string& extraServerConfig)
{
    // Each attempt probes a new port, so a port that was taken between probe and bind is not tried
    // again.
    port = FreePort();
    const std::string dir = folder.Path();
    // Truncated, so every retry rewrites the whole configuration with its new port.
    std::ofstream conf(folder.File("nginx.conf"), std::ios::trunc);
    if (::geteuid() == 0)
        conf << "user root;\n";  // workers would otherwise run as nobody and miss the 0700 temp folder
    // "daemon off" keeps the master in the foreground, so the BackgroundProcess handle is the
    // master and its signal reaches it.
    conf << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
         << "pid " << dir << "/nginx.pid;\nerror_log " << dir << "/error.log info;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  access_log " << dir << "/access.log;\n"
         << "  client_body_temp_path " << dir << "/temp/body;\n  proxy_temp_path " << dir << "/temp/proxy;\n"
         << "  fastcgi_temp_path " << dir << "/temp/fastcgi;\n  uwsgi_temp_path " << dir << "/temp/uwsgi;\n"
         << "  scgi_temp_path " << dir << "/temp/scgi;\n"
         << "  default_type application/octet-stream;\n  keepalive_timeout 30s;\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n    root " << Root() << ";\n"
         << "    location = /connection { default_type text/plain; return 200 \"$connection "
            "$connection_requests\"; }\n"
         << extraServerConfig << "\n  }\n}\n";
    conf.close();

    // -p sets the prefix, and -e sends early startup errors to the folder's log before the
    // configuration is read.
    process = std::make_unique<BackgroundProcess>(
        kNginx,
        std::vector<std::string>{"-p", dir, "-c", folder.File("nginx.conf"), "-e", folder.File("error.log")});

    // Await the listening socket, or the process's end (port taken, bad configuration).
    if (Eventually([this] { return !process->Running() || Accepts(port); }, std::chrono::seconds(20)) &&
        process->Running())
        return true;
    // Stops a process that ended or one that did not accept within 20 s, so the next attempt
    // starts clean.
    StopProcess();
    return false;
}

void NginxServer::StopProcess()
{
    // Makes the call a no-op after a failed start or a previous stop, since the process pointer is
    // reset each time.
    if (!process)
        return;
    process->Signal(SIGTERM);  // fast shutdown of master and worker
    process->Wait();
    process.reset();
}

std::string NginxServer::Put(const std::string& relativePath, const std::string& content) const
{
    // Parent directories are created, so a path such as "a/b/setup.exe" works on a fresh root.
    const std::filesystem::path path = std::filesystem::path(Root()) / relativePath;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path.string();
}

std::string NginxServer::Url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(port) + pathAndQuery;
}

std::string NginxServer::ErrorLog() const
{
    return TempDir::Read(folder.File("error.log"));
}
}  // namespace testcommon
