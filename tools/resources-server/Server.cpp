#include "Server.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/ThreadPool.h>

#include "Catalogue.h"
#include "RequestLog.h"
#include "RequestRouter.h"

namespace Veltrix::ResourcesServer
{
Server::Server(ServerConfig config, std::ostream& log)
    : config_(std::move(config)),
      catalogue_(std::make_unique<Catalogue>(config_.catalogue)),
      log_(std::make_unique<RequestLog>(log))
{
}

Server::~Server()
{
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
        if (!sslInitialised_)
        {
            Poco::Net::initializeSSL();
            sslInitialised_ = true;
        }
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, config_.privateKeyFile,
                                   config_.certificateFile, "", Poco::Net::Context::VERIFY_NONE);
        socket = Poco::Net::SecureServerSocket(address, 64, context);
    }
    else
    {
        socket = Poco::Net::ServerSocket(address, 64);
    }

    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(config_.maxThreads);
    params->setMaxQueued(256);
    params->setKeepAlive(true);
    params->setTimeout(Poco::Timespan(30, 0));
    threads_ = std::make_unique<Poco::ThreadPool>(2, config_.maxThreads);
    http_ = std::make_unique<Poco::Net::HTTPServer>(
        new RequestRouter(*catalogue_, *log_, config_.affinityHeader), *threads_, socket, params);
    http_->start();
}

void Server::Stop()
{
    if (http_)
    {
        http_->stopAll(true);
        http_.reset();
    }
    if (threads_)
    {
        threads_->joinAll();
        threads_.reset();
    }
}

std::uint16_t Server::Port() const
{
    return http_ ? http_->port() : 0;
}

std::string Server::BaseUrl() const
{
    std::string host = config_.bindAddress;
    if (host == "0.0.0.0" || host.empty())
        host = "127.0.0.1";
    else if (host == "::")
        host = "[::1]";
    else if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    return std::string(config_.UsesTls() ? "https" : "http") + "://" + host + ":" + std::to_string(Port());
}
}  // namespace Veltrix::ResourcesServer
