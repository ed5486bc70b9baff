#include "common/NginxServer.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace testcommon
{
namespace
{
const char* const kNginx = "/usr/sbin/nginx";

unsigned short FreePort()
{
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    return probe.address().port();
}

bool Accepts(unsigned short port)
{
    try
    {
        Poco::Net::StreamSocket socket;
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
    throw std::runtime_error("nginx did not start:\n" + ErrorLog());
}

NginxServer::~NginxServer()
{
    StopProcess();
}

bool NginxServer::Start(const std::string& extraServerConfig)
{
    port = FreePort();
    const std::string dir = folder.Path();
    std::ofstream conf(folder.File("nginx.conf"), std::ios::trunc);
    if (::geteuid() == 0)
        conf << "user root;\n";  // workers would otherwise run as nobody and miss the 0700 temp folder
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

    pid = ::fork();
    if (pid == 0)
    {
        const std::string confPath = folder.File("nginx.conf");
        const std::string errorLog = folder.File("error.log");
        ::execl(kNginx, kNginx, "-p", dir.c_str(), "-c", confPath.c_str(), "-e", errorLog.c_str(), nullptr);
        ::_exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("fork failed");

    // Await the listening socket, or the process's end (port taken, bad configuration).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
        {
            pid = -1;
            return false;
        }
        if (Accepts(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    StopProcess();
    return false;
}

void NginxServer::StopProcess()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);  // fast shutdown of master and worker
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

std::string NginxServer::Put(const std::string& relativePath, const std::string& content) const
{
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
