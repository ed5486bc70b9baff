/*
 * Maps each parsed request to a handler: the target is split into decoded segments, refused with
 * 400 when it can't be decoded or holds a dot segment or control character, then matched by
 * segment count and leading names. Whatever handler results is wrapped in LoggedHandler before
 * Poco runs it.
 */
#include "RequestRouter.h"

#include <Poco/Net/HTTPServerRequest.h>

#include "ErrorHandler.h"
#include "FileHandler.h"
#include "HeadDeadlines.h"
#include "LoggedHandler.h"
#include "RequestTarget.h"
#include "ResourcesHandler.h"

namespace Veltrix::ResourcesServer
{
using Poco::Net::HTTPResponse;

namespace
{
bool IsHostile(const std::string& segment)
{
    if (segment == "." || segment == "..")
        return true;
    for (unsigned char c : segment)
    {
        if (c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}
}  // namespace

RequestRouter::RequestRouter(const Catalogue& catalogue, RequestLog& log, std::string affinityHeader)
    : catalogue_(catalogue), log_(log), affinityHeader_(std::move(affinityHeader))
{
}

Poco::Net::HTTPRequestHandler* RequestRouter::createRequestHandler(
    const Poco::Net::HTTPServerRequest& request)
{
    // Poco asks the factory only after a request head has been parsed, so this is where
    // HeadDeadlines learns the head arrived.
    HeadDeadlines::HeadRead();
    return new LoggedHandler(Route(request), log_);
}

Poco::Net::HTTPRequestHandler* RequestRouter::Route(const Poco::Net::HTTPServerRequest& request) const
{
    std::optional<std::vector<std::string>> segments = DecodeTargetPath(request.getURI());
    if (!segments)
        return new ErrorHandler(HTTPResponse::HTTP_BAD_REQUEST);
    const std::vector<std::string>& s = *segments;
    for (const std::string& segment : s)
    {
        if (IsHostile(segment))
            return new ErrorHandler(HTTPResponse::HTTP_BAD_REQUEST);
    }
    // The leading "/" adds no segment, so "/api/resources/soft/A;B/windows/latest" gives exactly
    // six; a trailing "/" adds a seventh, empty one and falls to 404.
    if (s.size() == 6 && s[0] == "api" && s[1] == "resources")
        return new ResourcesHandler(catalogue_, affinityHeader_, s[2], s[3], s[4], s[5]);
    if (s.size() == 2 && s[0] == "files")
        return new FileHandler(catalogue_, s[1]);
    return new ErrorHandler(HTTPResponse::HTTP_NOT_FOUND);
}
}  // namespace Veltrix::ResourcesServer
