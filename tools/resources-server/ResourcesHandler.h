#pragma once

#include <Poco/Net/HTTPRequestHandler.h>

#include <string>

#include "Catalogue.h"

namespace Veltrix::ResourcesServer
{
/// Answers GET /api/resources/TYPE/KEY1;KEY2;.../PLATFORM/latest with
/// {"resources":[...]}: the stored description of each known key, in the order asked.
/// Unknown keys are left out and a key named twice is answered once; more than kMaxKeys
/// distinct keys get 400. Long answers are streamed, so a request cannot make the server hold
/// more than a few descriptions in memory. When the request's affinity header names a channel with its own
/// sub-catalogue, a key's description comes from there if the channel holds one.
class ResourcesHandler : public Poco::Net::HTTPRequestHandler
{
public:
    static constexpr std::size_t kMaxKeys = 100;

    /// The path segments are already percent-decoded; `keys` is the ";"-separated segment.
    ResourcesHandler(const Catalogue& catalogue, std::string affinityHeader, std::string type,
                     std::string keys, std::string platform, std::string selector);

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

private:
    const Catalogue& catalogue_;
    std::string affinityHeader_;
    std::string type_;
    std::string keys_;
    std::string platform_;
    std::string selector_;
};
}  // namespace Veltrix::ResourcesServer
