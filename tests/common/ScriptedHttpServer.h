#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/TestPki.h"

namespace testcommon
{
/// One scripted answer of ScriptedHttpServer.
struct ScriptedReply
{
    int status = 200;
    std::string reason;  ///< empty: the standard reason phrase of `status`
    std::vector<std::pair<std::string, std::string>> headers;  ///< sent in this order
    std::string body;
    /// Adds "Content-Length: <body size>" unless false or a Content-Length header is scripted.
    /// Without one the connection is closed after the body ("Connection: close" is added).
    bool sendContentLength = true;
    /// >= 0: send the head and only this many body bytes, then drop the connection.
    long long cutAfter = -1;
    /// Close the connection after this reply ("Connection: close" is added).
    bool closeAfter = false;
    /// Send the body chunked (no Content-Length), in chunks of `chunkSize` bytes, then the last
    /// chunk unless `omitLastChunk` (the connection is then dropped).
    bool chunked = false;
    size_t chunkSize = 4096;
    bool omitLastChunk = false;
    /// > 0: the body (and the head too, with `dripHead`) goes out one byte per this interval.
    std::chrono::milliseconds dripEvery{0};
    bool dripHead = false;
    /// After the body, keep sending bytes until the client goes away.
    bool endless = false;

    static ScriptedReply Ok(std::string body);
    static ScriptedReply Status(int status, std::string body = "");
    /// A redirect with a Location header (absolute or relative, sent as given).
    static ScriptedReply Redirect(int status, std::string location);
    /// Adds a header; returns *this for chaining.
    ScriptedReply& Header(std::string name, std::string value);
};

/// One request as the server received it.
struct RecordedRequest
{
    std::string requestLine;  ///< e.g. "GET /a%3Bb HTTP/1.1", byte for byte
    std::string method;
    std::string target;                                        ///< the request target, byte for byte
    std::vector<std::pair<std::string, std::string>> headers;  ///< in arrival order, values trimmed
    int connection = 0;  ///< serial number of the TCP connection it came on (0, 1, ...)

    /// Value of the first header with this name (case-insensitive); empty when absent.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

/// An in-process HTTP/1.1 server on a loopback port the OS picks, answering GET requests from a
/// script and recording every request. Connections are kept alive unless a reply says otherwise.
///
///   ScriptedHttpServer server;                       // or ScriptedHttpServer server(&identity) for TLS
///   server.Push(ScriptedReply::Ok("hello"));          // answers are used in order
///   request.Send(server.Url("/file.exe"), {});
///   EXPECT_EQ(server.Requests().at(0).requestLine, "GET /file.exe HTTP/1.1");
///
/// Answer choice: the handler if one is set, else the next pushed reply, else 404.
class ScriptedHttpServer
{
public:
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;

    /// `tls`: serve HTTPS with this certificate (see TestPki); null for plain HTTP.
    /// `bindAddress`: the IPv4 address to listen on.
    explicit ScriptedHttpServer(const TlsIdentity* tls = nullptr,
                                const std::string& bindAddress = "127.0.0.1");
    ~ScriptedHttpServer();
    ScriptedHttpServer(const ScriptedHttpServer&) = delete;
    ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

    void Push(ScriptedReply reply);
    /// From now on, connections are accepted and then left alone: nothing is read or sent, no
    /// TLS handshake is answered, until Stop().
    void StallConnections();
    void SetHandler(Handler handler);

    unsigned short Port() const { return port; }
    /// "http://ADDRESS:PORT" (or https) followed by `pathAndQuery`.
    std::string Url(const std::string& pathAndQuery = "/") const;
    /// Every request received so far, in order.
    std::vector<RecordedRequest> Requests() const;
    /// Number of TCP connections accepted so far (TLS handshakes that failed included).
    int Connections() const;

    /// Stops accepting, drops open connections and joins every thread. Called by the destructor.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    unsigned short port = 0;
    std::string baseUrl;
};

/// A loopback port on which nothing listens (bound and released at once): connections are refused.
unsigned short ClosedPort();
}  // namespace testcommon
