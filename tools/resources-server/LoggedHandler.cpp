/*
 * Wraps an inner handler. Exceptions it throws become a 500 answer when no response has been sent
 * yet. Afterwards exactly one log line is written per request, and the connection's head deadline
 * is re-armed for its next request.
 */
#include "LoggedHandler.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <iostream>

#include "ErrorHandler.h"
#include "HeadDeadlines.h"

namespace Veltrix::ResourcesServer
{
void LoggedHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response)
{
    std::string failure;
    try
    {
        inner_->handleRequest(request, response);
    }
    catch (const Poco::Exception& e)
    {
        failure = e.displayText();
    }
    catch (const std::exception& e)
    {
        failure = e.what();
    }
    // Once headers are out no other status can be sent, so a failure in the middle of a body is
    // only logged.
    if (!failure.empty() && !response.sent())
    {
        try
        {
            ErrorHandler::Send(request, response, Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
        }
        catch (...)
        {
            // The peer is gone; the log line below still records the request.
        }
    }

    std::string requestLine = request.getMethod() + " " + request.getURI() + " " + request.getVersion();
    if (!failure.empty())
        requestLine += " [" + failure + "]";
    log_.Write(request.clientAddress().toString(), requestLine, static_cast<int>(response.getStatus()),
               response.hasContentLength() ? response.getContentLength64() : -1);
    HeadDeadlines::AnswerSent();
}
}  // namespace Veltrix::ResourcesServer
