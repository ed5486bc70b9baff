#pragma once

#include <atomic>
#include <boost/property_tree/ptree_fwd.hpp>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "web/HeaderMap.h"
#include "web/ProxyServer.h"
#include "web/RequestStatus.h"
#include "web/TransferAbort.h"

namespace Poco::Net
{
class HTTPClientSession;
class HTTPRequest;
class HTTPResponse;
}  // namespace Poco::Net

namespace Veltrix::UpdateManager
{
class BodyReader;

/// One HTTP(S) GET at a time, with the body pulled by the caller in chunks of what has arrived, at
/// most kChunkSize bytes each (one receive from the socket per chunk).
/// The client session is kept while consecutive requests go to the same scheme, host and port,
/// so they share one kept-alive connection. Every failure ends up in the public fields; no
/// operation throws. Used by one thread at a time.
///
/// Calling order: set `rangeStart` if needed, Send(); if `success`, loop
/// `while (HasMoreData()) ReadChunk(out);` then look at `status`.
///
/// No wait is unbounded: connecting and the TLS handshake share the connection time-out, a body
/// is read in short waits (see TransferLimits) that notice Abort(), the deadline and a server
/// that sends fewer than TransferLimits::kSlowMinimumBytes in a slow-retrieval window (the body
/// then ends Interrupted, with an Error line saying the server is too slow). A body ends by its
/// framing (Content-Length, chunked, connection close): a chunked body cut before its last
/// chunk is Interrupted like a short body with a Content-Length.
class WebRequest
{
public:
    WebRequest();
    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    /// Sends one GET for `url` ("http://" is assumed when it names no scheme) with the extra
    /// `headers`, follows redirects (at most 10, never from https to http) and evaluates the
    /// response head. User information in the URL becomes Basic authentication, sent only to the
    /// URL's own scheme, host and port. A URL or header with a control character, or a URL that
    /// cannot be parsed, is refused before anything is sent (`ConnectionFailed`).
    /// Each hop goes through the proxy that ProxySettings picks from the environment for its
    /// scheme and host (https through a CONNECT tunnel, the certificate still checked against the
    /// server's name); a proxy that cannot be reached, refuses the tunnel or answers 407, and a
    /// proxy variable that cannot be used, end the request as `ConnectionFailed`.
    void Send(const std::string& url, const HeaderMap& headers);

    /// True while the body is open. When it answers false after a body was being read it has set
    /// `status`: `Complete`, `Interrupted` (framed bytes missing, a stop, a too slow server),
    /// `Failed` (more than `maxBodyBytes`) or `ConnectionFailed` (the deadline passed).
    bool HasMoreData();

    /// Waits for body bytes and writes what has arrived (at most kChunkSize bytes) into `out`;
    /// updates `written`, `progress` and `bytesRead`. Returns the number of bytes written: 0
    /// when the body has just ended (see HasMoreData).
    int64_t ReadChunk(std::ostream& out);

    /// Any thread: ends the request under way within a fraction of a second (a connection
    /// attempt, the handshake, the head or the body), and every later one until ClearAbort().
    /// The request ends ConnectionFailed before its head, Interrupted in its body.
    void Abort();
    /// Allows requests again after Abort().
    void ClearAbort();
    /// True once Abort() was called (and ClearAbort() not since).
    bool Aborted() const { return abort.Aborted(); }

    /// Until this time point the body may be read; past it the body ends `ConnectionFailed`
    /// without a log line (the owner of the deadline says why). Unset: only the per-step bounds
    /// apply. QueryJson sets it, and bounds the head as well.
    std::optional<std::chrono::steady_clock::time_point> deadline;

    /// Sends a GET for `url`, reads the whole body and parses it as JSON into `tree`. True when the
    /// answer was a success and valid JSON; otherwise false, with the cause logged and in `status`.
    /// The whole query must end within TransferLimits::QueryDeadline() (else `ConnectionFailed`),
    /// and its answer must not exceed TransferLimits::kMaxAnswerBytes (else `Failed`).
    bool QueryJson(const std::string& url, boost::property_tree::ptree& tree, const HeaderMap& headers);

    /// Large enough that a fast transfer costs few system calls (the library's own body streams
    /// read 4 KiB at a time).
    static constexpr int kChunkSize = 256 * 1024;
    static constexpr int kMaxRedirects = 10;
    static constexpr int kTimeoutSeconds = 10;

    /// Body bytes read from the current response.
    int64_t bytesRead = 0;
    /// Fraction of the whole resource written so far: written / (contentLength + rangeStart);
    /// 0 while the length is unknown or that sum is 0.
    std::atomic<double> progress{0.0};
    /// Position of the caller's stream after the last chunk written; -1 when it cannot tell.
    std::atomic<int64_t> written{0};
    RequestStatus status = RequestStatus::Pending;
    /// Whether the response head counts as a success (200, 201, 202, 206, or a 416 that says the
    /// caller already holds the whole resource).
    bool success = false;
    /// Body length the server announced; -1 when unknown.
    std::atomic<int64_t> contentLength{0};
    /// Size of the whole resource as the answer gives it: a 206's or 416's Content-Range total,
    /// a 200's Content-Length; -1 when unknown.
    int64_t resourceTotal = -1;
    /// Most body bytes the caller takes; a body with more ends `Failed` with `tooLarge` set,
    /// and nothing beyond the limit is written. -1: no limit. Set by the caller.
    int64_t maxBodyBytes = -1;
    /// Whether the last body went beyond `maxBodyBytes`.
    bool tooLarge = false;
    /// Offset from which the resource is wanted; > 0 sends "Range: bytes=N-". Set by the caller.
    std::atomic<int64_t> rangeStart{0};
    /// HTTP status code of the last response evaluated (after redirects); 0 when none arrived.
    /// Tells a 206 from a 200 that carries the whole resource despite a range.
    int responseCode = 0;
    /// Extension of the resource's file name, leading dot included (from the URL path, or from a
    /// Content-Disposition file name); empty when unknown.
    std::string extension;

private:
    Poco::Net::HTTPClientSession* CreateSession(bool secure, const std::string& host, unsigned short port,
                                                const std::optional<ProxyServer>& proxy);
    void UseSession(bool secure, const std::string& host, unsigned short port,
                    const std::optional<ProxyServer>& proxy);
    // Send's steps. Clears the previous request's results and drops an unread body.
    void BeginRequest();
    // Sends `request` and reads the response head; false (after DropConnection) when no answer came.
    bool Exchange(Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response);
    // Skips a followed redirect's body, keeping the connection when the body was short.
    void DropRedirectBody(const Poco::Net::HTTPResponse& response);
    // Reads the body of a redirect or an error answer into `out`, at most kMaxErrorBodyBytes
    // (`tooLarge` tells that there was more).
    void ReadShortBody(const Poco::Net::HTTPResponse& response, std::ostream& out);
    // Ends the request as ConnectionFailed and resets the connection.
    void DropConnection();
    void Evaluate(Poco::Net::HTTPResponse& response, const std::string& target);
    // A 206 must start where it was asked to; false (logged) when it does not.
    bool CheckContentRange(const Poco::Net::HTTPResponse& response);
    void ReadFailedBody(Poco::Net::HTTPResponse& response, const std::string& target);
    // Opens the response's body by its framing (`code`: its status code).
    void StartBody(const Poco::Net::HTTPResponse& response, int code);
    // Closes the body with `newStatus`; the connection is kept only after a cleanly framed end.
    void EndBody(RequestStatus newStatus);
    // Closes the connection (the next request opens a new one).
    void ResetConnection();
    // Why the body cannot go on (deadline, stop, slow server); Pending when it can.
    RequestStatus BodyLimitReached();
    void UpdateProgress();

    Poco::Net::HTTPClientSession* session = nullptr;
    std::unique_ptr<BodyReader> body;
    TransferAbort abort;
    // Slow-retrieval window: when it began and what arrived since.
    std::chrono::steady_clock::time_point windowStart;
    int64_t windowBytes = 0;
    // The proxy the current session goes through; nullopt: direct.
    std::optional<ProxyServer> sessionProxy;
    std::vector<char> buffer;
};
}  // namespace Veltrix::UpdateManager
