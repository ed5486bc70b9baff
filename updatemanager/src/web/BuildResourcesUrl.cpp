#include "web/BuildResourcesUrl.h"

#include <boost/algorithm/string/join.hpp>

namespace Veltrix::UpdateManager
{
std::string BuildResourcesUrl(const std::string& server, const std::string& type,
                              const std::vector<std::string>& keys, const std::string& platform,
                              const std::string& selector)
{
    return server + "/api/resources/" + type + "/" + boost::algorithm::join(keys, ";") + "/" + platform +
           "/" + selector;
}
}  // namespace Veltrix::UpdateManager
