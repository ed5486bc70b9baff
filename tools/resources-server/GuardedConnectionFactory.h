/*
 * Supplies Poco's TCP server with a factory whose connections all report to one shared
 * HeadDeadlines, so every accepted socket gets a head deadline.
 */
#pragma once

#include <Poco/Net/TCPServerConnectionFactory.h>

#include "GuardedConnection.h"

namespace Veltrix::ResourcesServer
{
/// Makes a GuardedConnection of every accepted socket.
class GuardedConnectionFactory : public Poco::Net::TCPServerConnectionFactory
{
public:
    GuardedConnectionFactory(Poco::Net::HTTPServerParams::Ptr params,
                             Poco::Net::HTTPRequestHandlerFactory::Ptr factory, HeadDeadlines& deadlines)
        : params_(params), factory_(factory), deadlines_(deadlines)
    {
    }

    Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override
    {
        // Poco's server takes ownership of the returned connection. Every connection shares the
        // same params, handler factory and deadlines object, which must outlive them all.
        return new GuardedConnection(socket, params_, factory_, deadlines_);
    }

private:
    Poco::Net::HTTPServerParams::Ptr params_;
    Poco::Net::HTTPRequestHandlerFactory::Ptr factory_;
    HeadDeadlines& deadlines_;
};
}  // namespace Veltrix::ResourcesServer
