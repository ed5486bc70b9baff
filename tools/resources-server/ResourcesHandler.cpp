#include "ResourcesHandler.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <vector>

#include "ErrorHandler.h"
#include "SafeName.h"

namespace Veltrix::ResourcesServer
{
using Poco::Net::HTTPResponse;

namespace
{
// Empty pieces ("A;;B", a trailing ";") name nothing and are skipped.
std::vector<std::string> SplitKeys(const std::string& keys)
{
    std::vector<std::string> result;
    std::size_t begin = 0;
    while (begin <= keys.size())
    {
        std::size_t end = keys.find(';', begin);
        if (end == std::string::npos)
            end = keys.size();
        if (end > begin)
            result.push_back(keys.substr(begin, end - begin));
        begin = end + 1;
    }
    return result;
}
}  // namespace

ResourcesHandler::ResourcesHandler(const Catalogue& catalogue, std::string affinityHeader, std::string type,
                                   std::string keys, std::string platform, std::string selector)
    : catalogue_(catalogue),
      affinityHeader_(std::move(affinityHeader)),
      type_(std::move(type)),
      keys_(std::move(keys)),
      platform_(std::move(platform)),
      selector_(std::move(selector))
{
}

void ResourcesHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response)
{
    if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET &&
        request.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD)
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED);

    std::vector<std::string> keys = SplitKeys(keys_);
    bool safe = IsSafeName(type_) && IsSafeName(platform_);
    for (const std::string& key : keys)
        safe = safe && IsSafeName(key);
    if (!safe)
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_BAD_REQUEST);
    // Only the latest release is kept in the catalogue.
    if (selector_ != "latest")
        return ErrorHandler::Send(request, response, HTTPResponse::HTTP_NOT_FOUND);

    // An affinity value that names no channel (or could not be one) is simply not a channel.
    std::string channel = request.get(affinityHeader_, "");
    if (!catalogue_.HasChannel(channel))
        channel.clear();

    std::string body = "{\"resources\":[";
    bool first = true;
    for (const std::string& key : keys)
    {
        std::optional<std::string> description = catalogue_.ReadDescription(channel, type_, platform_, key);
        if (!description)
            continue;
        if (!first)
            body += ',';
        std::size_t end = description->find_last_not_of(" \t\r\n");
        body += description->substr(0, end == std::string::npos ? 0 : end + 1);
        first = false;
    }
    body += "]}\n";

    response.setStatusAndReason(HTTPResponse::HTTP_OK);
    response.setContentType("application/json");
    response.set("Cache-Control", "no-cache");
    response.setContentLength64(static_cast<Poco::Int64>(body.size()));
    std::ostream& out = response.send();
    if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_HEAD)
        out << body;
}
}  // namespace Veltrix::ResourcesServer
