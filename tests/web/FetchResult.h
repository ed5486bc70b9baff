/*
 * Helpers for table-driven web tests. Fetch sends one request through a WebRequest and collects
 * its success flag, content length, status and body into a plain struct. Name turns a
 * RequestStatus into text so that mismatches print readably.
 */
#pragma once

#include <sstream>
#include <string>

#include "web/WebRequest.h"

namespace webtest
{
/// What one request ended with, for table-driven checks.
struct FetchResult
{
    bool success = false;
    // The defaults describe a request that never finished, so a field left unset never looks like
    // a success.
    Veltrix::UpdateManager::RequestStatus status = Veltrix::UpdateManager::RequestStatus::Pending;
    int64_t contentLength = 0;
    std::string body;
};

/// Send, then read the body the way the callers do (only after a success).
inline FetchResult Fetch(Veltrix::UpdateManager::WebRequest& request, const std::string& url,
                         const Veltrix::UpdateManager::HeaderMap& headers = {})
{
    FetchResult result;
    request.Send(url, headers);
    result.success = request.success;
    result.contentLength = request.contentLength;
    std::ostringstream body;
    // The body is drained chunk by chunk only after a success; after a failure it stays empty even
    // if the server sent an error page.
    if (request.success)
        while (request.HasMoreData())
            request.ReadChunk(body);
    result.body = body.str();
    // status is read after the body has been drained, so it includes any change made while chunks
    // were being read.
    result.status = request.status;
    return result;
}

inline const char* Name(Veltrix::UpdateManager::RequestStatus status)
{
    using Veltrix::UpdateManager::RequestStatus;
    switch (status)
    {
        case RequestStatus::Pending:
            return "Pending";
        case RequestStatus::Complete:
            return "Complete";
        case RequestStatus::Failed:
            return "Failed";
        case RequestStatus::Interrupted:
            return "Interrupted";
        case RequestStatus::ConnectionFailed:
            return "ConnectionFailed";
    }
    // Reached only for a value outside the listed enumerators, since each case above returns.
    return "?";
}
}  // namespace webtest
