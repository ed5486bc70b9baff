/*
 * Answers with a fixed HTTP status and a plain-text body holding its code and reason phrase.
 * handleRequest sends the status given at construction, and the static Send lets other handlers
 * produce the same error answer directly.
 */
#include "ErrorHandler.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

namespace Veltrix::ResourcesServer
{
void ErrorHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                 Poco::Net::HTTPServerResponse& response)
{
    Send(request, response, status_);
}

void ErrorHandler::Send(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                        Poco::Net::HTTPResponse::HTTPStatus status)
{
    std::string body = std::to_string(static_cast<int>(status)) + " " +
                       Poco::Net::HTTPResponse::getReasonForStatus(status) + "\n";
    response.setStatusAndReason(status);
    response.setContentType("text/plain; charset=utf-8");
    if (status == Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED)
        response.set("Allow", "GET, HEAD");
    // The length is the body's even for HEAD, where the body is then withheld, so a HEAD answer
    // announces what GET would send.
    response.setContentLength64(static_cast<Poco::Int64>(body.size()));
    std::ostream& out = response.send();
    if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD)
        out << body;
}
}  // namespace Veltrix::ResourcesServer
