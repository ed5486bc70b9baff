#pragma once

#include <Poco/Net/HTTPRequestHandler.h>

#include <string>

#include "Catalogue.h"

namespace Veltrix::ResourcesServer
{
/// Serves one installer file from the catalogue's files folder: GET and HEAD, with
/// "Accept-Ranges: bytes", a single "Range" answered with 206 and "Content-Range", and a range
/// past the end answered with 416 and "Content-Range: bytes */SIZE".
class FileHandler : public Poco::Net::HTTPRequestHandler
{
public:
    /// `name` is the percent-decoded last path segment, not yet checked.
    FileHandler(const Catalogue& catalogue, std::string name);

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

private:
    const Catalogue& catalogue_;
    std::string name_;
};
}  // namespace Veltrix::ResourcesServer
