#pragma once

#include <Poco/Net/HTTPServerConnection.h>

#include "HeadDeadlines.h"

namespace Veltrix::ResourcesServer
{
/// Poco's HTTP connection, watched by HeadDeadlines for as long as it runs.
class GuardedConnection : public Poco::Net::HTTPServerConnection
{
public:
    GuardedConnection(const Poco::Net::StreamSocket& socket, Poco::Net::HTTPServerParams::Ptr params,
                      Poco::Net::HTTPRequestHandlerFactory::Ptr factory, HeadDeadlines& deadlines)
        : HTTPServerConnection(socket, params, factory), deadlines_(deadlines)
    {
    }

    void run() override;

private:
    HeadDeadlines& deadlines_;
};
}  // namespace Veltrix::ResourcesServer
