// WebRequest::QueryJson: one resources query, read whole and parsed as JSON.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "ReadJson.h"
#include "support/CLog.h"
#include "web/WebRequest.h"

namespace Veltrix::UpdateManager
{
namespace
{
void LogWeb(int level, const std::string& message)
{
    CLog::Instance()->Log(level, message, "web");
}
}  // namespace

bool WebRequest::QueryJson(const std::string& url, boost::property_tree::ptree& tree,
                           const HeaderMap& headers)
{
    std::stringstream body;
    Send(url, headers);
    if (!success)
        return false;  // the request layer has logged the cause
    while (HasMoreData())
        ReadChunk(body);

    switch (status)
    {
        case RequestStatus::Complete:
            try
            {
                ReadJson(body, tree);
                return true;
            }
            catch (const boost::property_tree::ptree_error& e)
            {
                LogWeb(Error, std::string("Invalid json format Response: ") + e.what());
            }
            catch (...)
            {
                LogWeb(Error, "Fatal error reading json response.");
            }
            LogWeb(Debug, "Received:\n" + body.str());
            return false;
        case RequestStatus::Interrupted:
            LogWeb(Error, "Failed to get resources, connection interrupted.");
            return false;
        case RequestStatus::ConnectionFailed:
            LogWeb(Error, "Failed to get resources, connection failed.");
            return false;
        default:
            LogWeb(Error, "Failed to get resources. Unknown error.");
            return false;
    }
}
}  // namespace Veltrix::UpdateManager
