#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "ServerConfig.h"

namespace Poco
{
class ThreadPool;
namespace Net
{
class TCPServer;
}
}  // namespace Poco

namespace Veltrix::ResourcesServer
{
class Catalogue;
class HeadDeadlines;
class RequestLog;
class RequestRouter;

/// One running resources server: the catalogue, the request log and Poco's HTTP(S) server.
/// It keeps no state between requests, so several instances may serve one catalogue.
///
/// Slow and idle clients cannot starve it: every connection has its own thread (a few hundred
/// by default, with small stacks), a request head must arrive whole within a deadline, and a
/// kept-alive connection that stays idle is closed.
class Server
{
public:
    /// Request log lines go to `log`.
    Server(ServerConfig config, std::ostream& log);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Binds and starts answering; throws Poco::Exception when the address, port or TLS files
    /// cannot be used.
    void Start();
    /// Stops accepting and waits for the requests in progress. Idempotent.
    void Stop();

    /// The bound port (the chosen one when the configuration asked for port 0).
    std::uint16_t Port() const;
    /// "http://HOST:PORT" or "https://HOST:PORT"; a wildcard bind address reads as loopback.
    std::string BaseUrl() const;

private:
    ServerConfig config_;
    std::unique_ptr<Catalogue> catalogue_;
    std::unique_ptr<RequestLog> log_;
    std::unique_ptr<HeadDeadlines> deadlines_;
    std::unique_ptr<Poco::ThreadPool> threads_;
    RequestRouter* router_ = nullptr;  // owned by the connection factory
    std::unique_ptr<Poco::Net::TCPServer> http_;
    bool sslInitialised_ = false;
};
}  // namespace Veltrix::ResourcesServer
