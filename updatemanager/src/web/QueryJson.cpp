// WebRequest::QueryJson: one resources query, read whole and parsed as JSON.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <chrono>
#include <sstream>

#include "support/BoundedJson.h"
#include "support/InertText.h"
#include "support/LogChannel.h"
#include "web/AbortTimer.h"
#include "web/TransferLimits.h"
#include "web/WebRequest.h"

namespace Veltrix::UpdateManager
{
namespace
{
}  // namespace

bool WebRequest::QueryJson(const std::string& url, boost::property_tree::ptree& tree,
                           const HeaderMap& headers)
{
    std::stringstream body;
    // A dripping server must not hold the updater: the whole query has one deadline. The body's
    // waits check it; the timer ends the waits inside the library (a head that drips) as well.
    const auto until = std::chrono::steady_clock::now() + TransferLimits::QueryDeadline();
    deadline = until;
    maxBodyBytes = TransferLimits::kMaxAnswerBytes;
    bool late = false;
    {
        AbortTimer timer(until, [this] { Abort(); });
        Send(url, headers);
        while (success && HasMoreData())
            ReadChunk(body);
        late = timer.Fired();
    }
    deadline.reset();
    maxBodyBytes = -1;
    if (late)
        ClearAbort();
    if (status != RequestStatus::Complete && (late || std::chrono::steady_clock::now() >= until))
    {
        status = RequestStatus::ConnectionFailed;
        kWebLog.Log(Error, "The resources query did not complete within ",
                    TransferLimits::QueryDeadline().count() / 1000.0, " s.");
    }
    if (!success)
        return false;  // the request layer has logged the cause
    if (tooLarge)
    {
        kWebLog.Log(Error, "Failed to get resources: the answer is larger than ",
                    TransferLimits::kMaxAnswerBytes, " bytes.");
        return false;
    }

    switch (status)
    {
        case RequestStatus::Complete:
            try
            {
                ReadBoundedJson(body.str(), tree);
                return true;
            }
            catch (const boost::property_tree::ptree_error& e)
            {
                kWebLog.Log(Error, "Invalid json format Response: ", InertText(e.what()));
            }
            catch (...)
            {
                kWebLog.Log(Error, "Fatal error reading json response.");
            }
            kWebLog.Log(Debug, "Received:\n", InertText(body.str()));
            return false;
        case RequestStatus::Interrupted:
            kWebLog.Log(Error, "Failed to get resources, connection interrupted.");
            return false;
        case RequestStatus::ConnectionFailed:
            kWebLog.Log(Error, "Failed to get resources, connection failed.");
            return false;
        default:
            kWebLog.Log(Error, "Failed to get resources. Unknown error.");
            return false;
    }
}
}  // namespace Veltrix::UpdateManager
