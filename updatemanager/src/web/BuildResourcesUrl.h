#pragma once

#include <string>
#include <vector>

namespace Veltrix::UpdateManager
{
/// The resources query URL: server + "/api/resources/" + type + "/" + keys joined by ";" + "/" +
/// platform + "/" + selector. The keys (SKUs and product ids come from outside) are
/// percent-encoded so that they stay inside their one path segment: every byte but letters,
/// digits, "-", ".", "_" and "~" is escaped ("/", "?", "#", "%" and ";" included), and a key made
/// of dots only ("." or "..") has its dots escaped too, so it can never climb a path level. The
/// other parts are joined as given (a server ending in "/" gives "//"); WebRequest encodes the
/// ";" between the keys when it sends the request.
std::string BuildResourcesUrl(const std::string& server, const std::string& type,
                              const std::vector<std::string>& keys, const std::string& platform,
                              const std::string& selector);
}  // namespace Veltrix::UpdateManager
