#pragma once

#include <Poco/Net/HTTPRequestHandler.h>

#include <memory>

#include "RequestLog.h"

namespace Veltrix::ResourcesServer
{
/// Runs another handler, turns any exception it lets out into a 500 answer (when nothing was
/// sent yet), and writes the request's log line afterwards.
class LoggedHandler : public Poco::Net::HTTPRequestHandler
{
public:
    LoggedHandler(Poco::Net::HTTPRequestHandler* inner, RequestLog& log) : inner_(inner), log_(log) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

private:
    std::unique_ptr<Poco::Net::HTTPRequestHandler> inner_;
    RequestLog& log_;
};
}  // namespace Veltrix::ResourcesServer
