#pragma once

#include <Poco/Net/HTTPRequestHandlerFactory.h>

#include <string>

#include "Catalogue.h"
#include "RequestLog.h"

namespace Veltrix::ResourcesServer
{
/// Chooses the handler for each request by its path and wraps it so that every request,
/// answered or failed, leaves one line in the request log and never ends the server:
///   /api/resources/TYPE/KEYS/PLATFORM/SELECTOR -> ResourcesHandler
///   /files/NAME                                -> FileHandler
///   a target that is not a path, holds a broken escape, "." or "..", or a control character -> 400
///   anything else -> 404
class RequestRouter : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    RequestRouter(const Catalogue& catalogue, RequestLog& log, std::string affinityHeader);

    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

    /// Tells every open connection that the server stops, as HTTPServer::stopAll(true) does:
    /// each ends after its current request.
    void ServerStopped() { serverStopped(this, true); }

private:
    Poco::Net::HTTPRequestHandler* Route(const Poco::Net::HTTPServerRequest& request) const;

    const Catalogue& catalogue_;
    RequestLog& log_;
    std::string affinityHeader_;
};
}  // namespace Veltrix::ResourcesServer
