/*
 * Assembles and runs Poco's HTTP(S) server: Start binds a plain or TLS socket, builds the server
 * parameters, head deadlines, a thread pool and the router, and hands them to a TCPServer through
 * GuardedConnectionFactory. Stop tears these down in reverse so nothing is freed while a
 * connection thread may still use it.
 */
#include "Server.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/ThreadPool.h>

#include "Catalogue.h"
#include "GuardedConnectionFactory.h"
#include "HeadDeadlines.h"
#include "RequestLog.h"
#include "RequestRouter.h"

namespace Veltrix::ResourcesServer
{
namespace
{
// Room for a few hundred clients connecting at once before the accepting thread catches up.
constexpr int kBacklog = 1024;
// Accepted connections that may wait for a free thread.
constexpr int kMaxQueued = 1024;
// A connection thread parses HTTP and copies files; it needs far less than the default 8 MiB.
constexpr int kThreadStackSize = 512 * 1024;

// Poco::Timespan counts microseconds, so 1500 ms becomes 1,500,000.
Poco::Timespan ToTimespan(std::chrono::milliseconds time)
{
    return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(time.count()) * 1000);
}
}  // namespace

Server::Server(ServerConfig config, std::ostream& log)
    : config_(std::move(config)),
      catalogue_(std::make_unique<Catalogue>(config_.catalogue)),
      log_(std::make_unique<RequestLog>(log))
{
}

Server::~Server()
{
    // Stopping first means no connection thread still runs when SSL is released.
    Stop();
    if (sslInitialised_)
        Poco::Net::uninitializeSSL();
}

void Server::Start()
{
    Poco::Net::SocketAddress address(config_.bindAddress, config_.port);
    Poco::Net::ServerSocket socket;
    if (config_.UsesTls())
    {
        // Guarded so that Start after Stop does not initialise SSL again; the destructor releases
        // it once.
        if (!sslInitialised_)
        {
            Poco::Net::initializeSSL();
            sslInitialised_ = true;
        }
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, config_.privateKeyFile,
                                   config_.certificateFile, "", Poco::Net::Context::VERIFY_NONE);
        socket = Poco::Net::SecureServerSocket(address, kBacklog, context);
    }
    else
    {
        socket = Poco::Net::ServerSocket(address, kBacklog);
    }

    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(config_.maxThreads);
    params->setMaxQueued(kMaxQueued);
    params->setKeepAlive(true);
    params->setKeepAliveTimeout(Poco::Timespan(ToTimespan(config_.idleTimeout)));
    // Per read and write; the head as a whole is bounded by HeadDeadlines.
    params->setTimeout(ToTimespan(config_.ioTimeout));
    deadlines_ = std::make_unique<HeadDeadlines>(config_.headDeadline, config_.idleTimeout);
    // At least 2 threads kept, up to maxThreads; idle extra threads are retired after 60 seconds.
    threads_ = std::make_unique<Poco::ThreadPool>(2, config_.maxThreads, 60, kThreadStackSize);
    router_ = new RequestRouter(*catalogue_, *log_, config_.affinityHeader);
    // The factory owns the router through this Ptr; router_ stays as a plain pointer only to
    // signal shutdown.
    Poco::Net::HTTPRequestHandlerFactory::Ptr router(router_);
    http_ = std::make_unique<Poco::Net::TCPServer>(new GuardedConnectionFactory(params, router, *deadlines_),
                                                   *threads_, socket, params);
    http_->start();
}

void Server::Stop()
{
    if (http_)
    {
        http_->stop();
        // Sent after accepting stops, so kept-alive connections close after their current request.
        router_->ServerStopped();
        http_.reset();
        router_ = nullptr;
    }
    if (threads_)
    {
        // Waits for connection threads before the pool and deadlines_, which they use, are
        // destroyed.
        threads_->joinAll();
        threads_.reset();
    }
    deadlines_.reset();
}

std::uint16_t Server::Port() const
{
    // 0 before Start or after Stop.
    return http_ ? http_->port() : 0;
}

std::string Server::BaseUrl() const
{
    std::string host = config_.bindAddress;
    // A wildcard address cannot be connected to, so loopback stands in; other IPv6 literals get
    // brackets, e.g. ::1 -> [::1].
    if (host == "0.0.0.0" || host.empty())
        host = "127.0.0.1";
    else if (host == "::")
        host = "[::1]";
    else if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return std::string(config_.UsesTls() ? "https" : "http") + "://" + host + ":" + std::to_string(Port());
}
}  // namespace Veltrix::ResourcesServer
