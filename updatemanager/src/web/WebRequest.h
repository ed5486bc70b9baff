#pragma once

#include <atomic>
#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "web/HeaderMap.h"
#include "web/ProxyServer.h"
#include "web/RequestStatus.h"

namespace Poco::Net
{
class HTTPClientSession;
class HTTPRequest;
class HTTPResponse;
}  // namespace Poco::Net

namespace Veltrix::UpdateManager
{
/// One HTTP(S) GET at a time, with the body pulled by the caller in chunks: a body of announced
/// length in blocks of up to kBodyBlockSize bytes, as they arrive, any other in chunks of at most
/// kChunkSize bytes.
/// The client session is kept while consecutive requests go to the same scheme, host and port,
/// so they share one kept-alive connection. Every failure ends up in the public fields; no
/// operation throws. Used by one thread at a time.
///
/// Calling order: set `rangeStart` if needed, Send(); if `success`, loop
/// `while (HasMoreData()) ReadChunk(out);` then look at `status`.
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

    /// True while another chunk can be read. When it answers false after a body was being read it
    /// has set `status`: `Complete`, `Interrupted` (announced bytes missing) or `Failed`.
    bool HasMoreData();

    /// Reads the next body bytes into `out`; updates `written`, `progress` and `bytesRead`.
    /// Returns the number of bytes read.
    int64_t ReadChunk(std::ostream& out);

    /// Sends a GET for `url`, reads the whole body and parses it as JSON into `tree`. True when the
    /// answer was a success and valid JSON; otherwise false, with the cause logged and in `status`.
    bool QueryJson(const std::string& url, boost::property_tree::ptree& tree, const HeaderMap& headers);

    static constexpr int kChunkSize = 8192;
    static constexpr int kBodyBlockSize = 256 * 1024;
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
    void DropRedirectBody();
    // Ends the request as ConnectionFailed and resets the connection.
    void DropConnection();
    void Evaluate(Poco::Net::HTTPResponse& response, const std::string& target);
    void ReadFailedBody(Poco::Net::HTTPResponse& response, const std::string& target);
    void BreakOff(RequestStatus newStatus);
    void UpdateProgress();

    Poco::Net::HTTPClientSession* session = nullptr;
    std::istream* responseStream = nullptr;
    // The proxy the current session goes through; nullopt: direct.
    std::optional<ProxyServer> sessionProxy;
    // Reads a body of announced length straight from the session, in large blocks.
    int64_t ReadDirect(std::ostream& out);
    void Wrote(std::ostream& out, int64_t n);

    std::vector<char> buffer;
    // The body in progress is read from the session (see ReadDirect), not through responseStream.
    bool directBody = false;
    // A direct read found the connection closed or broken before the announced end.
    bool directBroken = false;
};
}  // namespace Veltrix::UpdateManager
