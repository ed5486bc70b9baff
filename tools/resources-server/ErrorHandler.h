#pragma once

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPResponse.h>

namespace Veltrix::ResourcesServer
{
/// Answers with a fixed error status and a one-line text body.
class ErrorHandler : public Poco::Net::HTTPRequestHandler
{
public:
    explicit ErrorHandler(Poco::Net::HTTPResponse::HTTPStatus status) : status_(status) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

    /// Sends `status` with its reason phrase as the body (no body for HEAD).
    static void Send(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                     Poco::Net::HTTPResponse::HTTPStatus status);

private:
    Poco::Net::HTTPResponse::HTTPStatus status_;
};
}  // namespace Veltrix::ResourcesServer
