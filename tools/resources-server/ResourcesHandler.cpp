#include "ResourcesHandler.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include <unordered_set>
#include <vector>

#include "ErrorHandler.h"
#include "SafeName.h"

namespace Veltrix::ResourcesServer
{
using Poco::Net::HTTPResponse;

namespace
{
// Answers this long go out with a Content-Length; longer ones are streamed (chunked) so that
// memory stays bounded by one description, however many keys a request names.
constexpr std::size_t kBufferedAnswer = 64 * 1024;

// Empty pieces ("A;;B", a trailing ";") name nothing and are skipped; a key named again is
// answered once, where it was first named.
std::vector<std::string> DistinctKeys(const std::string& keys)
{
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    std::size_t begin = 0;
    while (begin <= keys.size())
    {
        std::size_t end = keys.find(';', begin);
        if (end == std::string::npos)
            end = keys.size();
        std::string key = keys.substr(begin, end - begin);
        if (!key.empty() && seen.insert(key).second)
            result.push_back(std::move(key));
        begin = end + 1;
    }
    return result;
}

std::string Trimmed(const std::string& description)
{
    std::size_t end = description.find_last_not_of(" \t\r\n");
    return description.substr(0, end == std::string::npos ? 0 : end + 1);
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

    std::vector<std::string> keys = DistinctKeys(keys_);
    bool safe = keys.size() <= kMaxKeys && IsSafeName(type_) && IsSafeName(platform_);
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

    const bool head = request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD;
    response.setStatusAndReason(HTTPResponse::HTTP_OK);
    response.setContentType("application/json");
    response.set("Cache-Control", "no-cache");

    std::string body = "{\"resources\":[";
    std::ostream* out = nullptr;  // set once the answer streams
    bool first = true;
    for (const std::string& key : keys)
    {
        std::optional<std::string> description = catalogue_.ReadDescription(channel, type_, platform_, key);
        if (!description)
            continue;
        if (!first)
            body += ',';
        body += Trimmed(*description);
        first = false;
        if (!out && body.size() > kBufferedAnswer)
        {
            response.setChunkedTransferEncoding(true);
            out = &response.send();
        }
        if (out)
        {
            if (!head)
                *out << body;
            body.clear();
        }
    }
    body += "]}\n";
    if (!out)
    {
        response.setContentLength64(static_cast<Poco::Int64>(body.size()));
        out = &response.send();
    }
    if (!head)
        *out << body;
}
}  // namespace Veltrix::ResourcesServer
