#pragma once

#include <string>
#include <vector>

namespace Veltrix::UpdateManager
{
/// The resources query URL: server + "/api/resources/" + type + "/" + keys joined by ";" + "/" +
/// platform + "/" + selector. The parts are joined as given (a server ending in "/" gives "//");
/// nothing is escaped here: WebRequest encodes the ";" when it sends the request.
std::string BuildResourcesUrl(const std::string& server, const std::string& type,
                              const std::vector<std::string>& keys, const std::string& platform,
                              const std::string& selector);
}  // namespace Veltrix::UpdateManager
