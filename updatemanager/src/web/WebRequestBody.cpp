// WebRequest's body: opened by its framing, read in bounded waits, closed by its framing or a limit.
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPResponse.h>

#include <algorithm>
#include <boost/algorithm/string/predicate.hpp>
#include <ostream>
#include <sstream>

#include "support/InertText.h"
#include "support/LogChannel.h"
#include "web/BodyReader.h"
#include "web/TransferLimits.h"
#include "web/WebRequest.h"

namespace Veltrix::UpdateManager
{
namespace
{
BodyReader::Framing FramingOf(const Poco::Net::HTTPResponse& response)
{
    if (boost::icontains(response.get("Transfer-Encoding", ""), "chunked"))
        return BodyReader::Framing::Chunked;
    if (response.has("Content-Length"))
        return BodyReader::Framing::Length;
    return BodyReader::Framing::Close;
}

std::string Seconds(std::chrono::milliseconds duration)
{
    std::ostringstream text;
    text << static_cast<double>(duration.count()) / 1000.0 << " s";
    return text.str();
}
}  // namespace

void WebRequest::StartBody(const Poco::Net::HTTPResponse& response, int code)
{
    // 204 and 304 answers carry no body whatever their headers say, so they are framed as zero
    // bytes and the reader never waits for bytes that cannot come.
    const bool empty = code == 204 || code == 304;
    const int64_t length = empty ? 0 : response.getContentLength64();
    body = std::make_unique<BodyReader>(*session, empty ? BodyReader::Framing::Length : FramingOf(response),
                                        length);
    // The slow-retrieval window starts with the body, so time spent on the head does not count
    // against the server's speed.
    windowStart = std::chrono::steady_clock::now();
    windowBytes = 0;
}

void WebRequest::EndBody(RequestStatus newStatus)
{
    // Ask for Reusable before the reader is destroyed; only a cleanly framed end leaves the
    // connection to the next request.
    const bool reusable = body && body->Reusable();
    body.reset();
    if (!reusable)
        ResetConnection();
    status = newStatus;
}

bool WebRequest::HasMoreData()
{
    // EndBody resets `body`, so every path that ends the body also ends the caller's read loop.
    return body != nullptr;
}

RequestStatus WebRequest::BodyLimitReached()
{
    const auto now = std::chrono::steady_clock::now();
    // The owner of the deadline says that it passed (see QueryJson).
    if (deadline && now >= *deadline)
        return RequestStatus::ConnectionFailed;
    // The deadline is checked first, so when both apply the body ends ConnectionFailed rather than
    // Interrupted.
    if (abort.Aborted())
    {
        kWebLog.Log(Info, "Transfer stopped");
        return RequestStatus::Interrupted;
    }
    // ReadChunk restarts the window each time kSlowMinimumBytes have arrived, so this fires only
    // when fewer arrived within one SlowWindow.
    if (now - windowStart >= TransferLimits::SlowWindow())
    {
        kWebLog.Log(Error, "The server is too slow: fewer than ", TransferLimits::kSlowMinimumBytes,
                    " bytes arrived in ", Seconds(TransferLimits::SlowWindow()));
        return RequestStatus::Interrupted;
    }
    return RequestStatus::Pending;
}

int64_t WebRequest::ReadChunk(std::ostream& out)
{
    if (!body)
        return 0;
    // With a limit, room is what is still allowed: maxBodyBytes 1000 and bytesRead 600 give room
    // 400, so 400 bytes are asked for.
    const int64_t room = maxBodyBytes < 0 ? kChunkSize : maxBodyBytes - bytesRead;
    // With no room left, one byte more tells a body that ends here from one that goes on.
    const int want = room > 0 ? static_cast<int>(std::min<int64_t>(kChunkSize, room)) : 1;
    for (;;)
    {
        if (const RequestStatus reason = BodyLimitReached(); reason != RequestStatus::Pending)
        {
            EndBody(reason);
            return 0;
        }
        // The wait is clamped to at least 1 ms, so a passed deadline never gives a zero or
        // negative wait; the next BodyLimitReached reports it instead.
        auto wait = TransferLimits::kPollSlice;
        if (deadline)
            wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(
                                  *deadline - std::chrono::steady_clock::now()),
                              std::chrono::milliseconds(1), wait);
        const BodyReader::Result result = body->Read(buffer.data(), want, wait);
        // Each Waiting slice goes back through BodyLimitReached, which is how Abort and the
        // deadline are noticed within one slice.
        if (result.outcome == BodyReader::Outcome::Waiting)
            continue;
        if (result.outcome == BodyReader::Outcome::End)
        {
            EndBody(RequestStatus::Complete);
            return 0;
        }
        if (result.outcome == BodyReader::Outcome::Broken)
        {
            EndBody(RequestStatus::Interrupted);
            return 0;
        }
        // Bytes beyond the limit arrived; they are dropped unwritten.
        if (room <= 0)
        {
            tooLarge = true;
            EndBody(RequestStatus::Failed);
            return 0;
        }
        const int n = result.bytes;
        out.write(buffer.data(), n);
        const std::streampos position = out.tellp();
        // The stream position, not bytesRead, so a stream that already holds the first rangeStart
        // bytes counts the whole resource.
        written = position == std::streampos(-1) ? -1 : static_cast<int64_t>(position);
        bytesRead += n;
        UpdateProgress();
        windowBytes += n;
        if (windowBytes >= TransferLimits::kSlowMinimumBytes)
        {
            windowStart = std::chrono::steady_clock::now();
            windowBytes = 0;
        }
        return n;
    }
}

void WebRequest::UpdateProgress()
{
    const int64_t length = contentLength;
    if (length == -1)
        return;
    // Example: rangeStart 500, contentLength 1500 and written 1000 give 1000 / 2000 = 0.5.
    const int64_t whole = length + rangeStart;
    progress = whole > 0 ? static_cast<double>(written) / static_cast<double>(whole) : 0.0;
}
}  // namespace Veltrix::UpdateManager
