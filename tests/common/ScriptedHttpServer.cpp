/*
 * Serves scripted HTTP/1.1 replies, optionally over TLS, on a system-chosen port. An acceptor
 * thread polls the listening socket and starts one thread per connection. Each connection thread
 * reads request heads, records them, and takes its reply from the handler if one is set, otherwise
 * from a FIFO queue, otherwise a 404. Replies can deliberately misbehave: drip bytes, send a
 * chunked body, omit the last chunk, cut the body short or stream without end. Stop sets the stop
 * flag, wakes every waiter, joins the acceptor, shuts down open sockets and joins each connection
 * thread; all shared state sits under one mutex.
 */
#include "common/ScriptedHttpServer.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>
#include <strings.h>
#include <sys/socket.h>

#include <list>
#include <sstream>

namespace testcommon
{
ScriptedReply ScriptedReply::Ok(std::string body)
{
    ScriptedReply reply;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::Status(int status, std::string body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::Redirect(int status, std::string location)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    reply.body = "moved";
    return reply;
}

ScriptedReply& ScriptedReply::Header(std::string name, std::string value)
{
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

std::string RecordedRequest::Header(const std::string& name) const
{
    // Matches names case-insensitively and returns the first match; an absent header reads as
    // empty, the same as one sent with an empty value.
    for (const auto& header : headers)
        if (::strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return header.second;
    return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const
{
    for (const auto& header : headers)
        if (::strcasecmp(header.first.c_str(), name.c_str()) == 0)
            return true;
    return false;
}

namespace
{
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Trims spaces and tabs at both ends, e.g. "  a b\t" gives "a b".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

RecordedRequest ParseHead(const std::string& head, int connection)
{
    RecordedRequest request;
    request.connection = connection;
    // When the head is only a request line, lineEnd is npos and the header loop never runs.
    size_t lineEnd = head.find("\r\n");
    request.requestLine = head.substr(0, lineEnd);
    const size_t firstBlank = request.requestLine.find(' ');
    const size_t lastBlank = request.requestLine.rfind(' ');
    request.method = request.requestLine.substr(0, firstBlank);
    // "GET /a b HTTP/1.1" has blanks at 3 and 8, giving the target "/a b"; a line with a single
    // blank leaves the target empty.
    if (firstBlank != std::string::npos && lastBlank > firstBlank)
        request.target = request.requestLine.substr(firstBlank + 1, lastBlank - firstBlank - 1);
    while (lineEnd != std::string::npos)
    {
        const size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line =
            head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const size_t colon = line.find(':');
        if (colon != std::string::npos)
            request.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    return request;
}

bool HasScriptedHeader(const ScriptedReply& reply, const char* name)
{
    for (const auto& header : reply.headers)
        if (::strcasecmp(header.first.c_str(), name) == 0)
            return true;
    return false;
}

void SendAll(Poco::Net::StreamSocket& socket, const std::string& bytes)
{
    size_t sent = 0;
    while (sent < bytes.size())
    {
        // sendBytes may send fewer bytes than asked, so the loop resumes with the unsent rest.
        int n = socket.sendBytes(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
        if (n <= 0)
            throw std::runtime_error("send failed");
        sent += static_cast<size_t>(n);
    }
}
}  // namespace

struct ScriptedHttpServer::Impl
{
    // One accepted connection; `open` guards the descriptor against use after close.
    struct Connection
    {
        Poco::Net::StreamSocket socket;
        std::thread thread;
        std::mutex mutex;
        // Cleared by Serve under `mutex` just before the socket is closed.
        bool open = true;
    };

    Poco::Net::ServerSocket listener;
    Poco::Net::Context::Ptr context;
    std::thread acceptor;
    // The loops read it without the lock; it is set under `mutex`, so waiters on `stopped` cannot
    // miss the change.
    std::atomic<bool> stopping{false};

    mutable std::mutex mutex;
    std::condition_variable stopped;  // signalled (under `mutex`) when stopping
    // When set, each new connection thread waits until Stop before reading anything.
    bool stall = false;
    std::deque<ScriptedReply> queue;
    Handler handler;
    std::vector<RecordedRequest> requests;
    // A list, so references to earlier elements stay valid while the acceptor appends; each
    // connection thread holds a reference to its own element.
    std::list<Connection> connections;
    // Counts accepted connections and gives each its id, starting at 0.
    int connectionCount = 0;

    void AcceptLoop()
    {
        while (!stopping)
        {
            try
            {
                // Short poll so that Stop() is noticed without a wake-up connection.
                if (!listener.poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ))
                    continue;
                Poco::Net::StreamSocket socket = listener.acceptConnection();
                // Shares the mutex with Stop, so once stopping has been set no new connection or
                // thread is added. A socket accepted at that point is simply dropped.
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
                connections.emplace_back();
                Connection& connection = connections.back();
                connection.socket = socket;
                const int id = connectionCount++;
                // The captured reference stays valid because list elements never move and none are
                // removed.
                connection.thread = std::thread([this, &connection, id] { Serve(connection, id); });
            }
            catch (const std::exception&)
            {
                // A client that went away between poll and accept: keep serving.
            }
        }
    }

    ScriptedReply NextReply(const RecordedRequest& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the reply is chosen, so Requests() also lists requests that got the 404
        // fallback.
        requests.push_back(request);
        // A handler takes precedence, and queued replies then stay queued. It runs under the
        // server mutex, so it must not call methods that lock that mutex.
        if (handler)
            return handler(request);
        if (!queue.empty())
        {
            ScriptedReply reply = std::move(queue.front());
            queue.pop_front();
            return reply;
        }
        return ScriptedReply::Status(404, "no scripted reply");
    }

    void Serve(Connection& connection, int id)
    {
        Poco::Net::StreamSocket socket = connection.socket;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // A stalled connection is accepted but not read until Stop; after that it falls
            // through to a read, which the shutdown in Stop ends.
            if (stall)
                stopped.wait(lock, [this] { return stopping.load(); });
        }
        try
        {
            // A peer that stays silent for 30 s makes receiveBytes throw, which ends the
            // connection.
            socket.setReceiveTimeout(Poco::Timespan(30, 0));
            if (context)
                socket = Poco::Net::SecureStreamSocket::attach(socket, context);
            std::string pending;
            for (;;)
            {
                size_t headEnd;
                // Reads until a full head is buffered. Only heads are parsed, so bytes after the
                // blank line stay in `pending` and begin the next request.
                while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos)
                {
                    char chunk[4096];
                    const int n = socket.receiveBytes(chunk, sizeof(chunk));
                    // Zero means the peer closed; throwing reuses the catch path below.
                    if (n <= 0)
                        throw std::runtime_error("peer closed");
                    pending.append(chunk, static_cast<size_t>(n));
                }
                const RecordedRequest request = ParseHead(pending.substr(0, headEnd), id);
                pending.erase(0, headEnd + 4);
                const ScriptedReply reply = NextReply(request);
                // Loops for the next request on a kept-alive connection; false ends the connection
                // after this reply.
                if (!SendReply(socket, reply, request))
                    break;
            }
        }
        catch (...)
        {
            // Peer gone, handshake refused or server stopping: the connection just ends.
        }
        // Closed under the lock so that Stop() never shuts down a descriptor that was reused.
        std::lock_guard<std::mutex> lock(connection.mutex);
        connection.open = false;
        try
        {
            socket.close();
        }
        catch (...)
        {
        }
    }

    // Waits `pause` unless the server stops first; true when it stops.
    bool Pause(std::chrono::milliseconds pause)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Because of the predicate, the result is true on stop whether the wait ended early or
        // timed out just as the flag was set.
        return stopped.wait_for(lock, pause, [this] { return stopping.load(); });
    }

    // One byte per `pause`, until the server stops.
    void Drip(Poco::Net::StreamSocket& socket, std::chrono::milliseconds pause, const std::string& bytes)
    {
        for (char c : bytes)
        {
            // The pause comes before every byte, including the first. A stop abandons the send
            // with an exception that Serve catches.
            if (Pause(pause))
                throw std::runtime_error("stopping");
            SendAll(socket, std::string(1, c));
        }
    }

    // The body as the reply scripts it: dripped, chunked, endless.
    void SendBody(Poco::Net::StreamSocket& socket, const ScriptedReply& reply, const std::string& body)
    {
        if (reply.chunked)
        {
            // A 20-byte body with chunkSize 16 is sent as chunks sized "10" and "4" in hex.
            for (size_t at = 0; at < body.size(); at += reply.chunkSize)
            {
                const std::string piece = body.substr(at, reply.chunkSize);
                std::ostringstream size;
                size << std::hex << piece.size();
                SendAll(socket, size.str() + "\r\n" + piece + "\r\n");
            }
            // Without the terminating zero chunk the body never completes; SendReply closes the
            // connection in that case.
            if (!reply.omitLastChunk)
                SendAll(socket, "0\r\n\r\n");
        }
        else if (reply.dripEvery.count() > 0)
        {
            Drip(socket, reply.dripEvery, body);
        }
        else
        {
            SendAll(socket, body);
        }
        // For an endless reply, 64 KiB blocks of 'x' follow the scripted body until Stop; a failed
        // send ends it sooner through an exception.
        const std::string more(65536, 'x');
        while (reply.endless && !stopping)
            SendAll(socket, more);
    }

    // Returns whether the connection stays open for another request.
    bool SendReply(Poco::Net::StreamSocket& socket, const ScriptedReply& reply,
                   const RecordedRequest& request)
    {
        // Only a whole "close" value, in any case, counts as the client closing.
        const bool clientCloses = ::strcasecmp(request.Header("Connection").c_str(), "close") == 0;
        // A scripted Content-Length header replaces the computed one, so a test can send a length
        // that differs from the body.
        const bool withLength =
            reply.sendContentLength && !reply.chunked && !HasScriptedHeader(reply, "Content-Length");
        // The connection closes when the reply asks for it, when the client asks, when the chunked
        // body is left unterminated, or when nothing delimits the body, since then only the close
        // marks its end.
        const bool close =
            reply.closeAfter || clientCloses || reply.omitLastChunk ||
            (!reply.sendContentLength && !reply.chunked && !HasScriptedHeader(reply, "Content-Length"));
        // Poco supplies the standard reason phrase when the reply does not script one.
        const std::string reason = reply.reason.empty()
                                       ? Poco::Net::HTTPResponse::getReasonForStatus(
                                             static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply.status))
                                       : reply.reason;
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason + "\r\n";
        for (const auto& header : reply.headers)
            head += header.first + ": " + header.second + "\r\n";
        if (withLength)
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        if (reply.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        // A cut reply never announces "Connection: close", yet it always ends the connection after
        // the partial body.
        if (close && reply.cutAfter < 0)
            head += "Connection: close\r\n";
        head += "\r\n";
        if (reply.cutAfter >= 0)
        {
            // With cutAfter 10 on a 100-byte body, the head (with Content-Length 100 unless
            // disabled) and only 10 body bytes are sent, then the connection ends.
            SendAll(socket, head + reply.body.substr(0, static_cast<size_t>(reply.cutAfter)));
            return false;
        }
        // With dripHead the head is also sent a byte at a time. SendBody drips the body only when
        // dripEvery is set and the reply is not chunked.
        if (reply.dripHead && reply.dripEvery.count() > 0)
            Drip(socket, reply.dripEvery, head);
        else
            SendAll(socket, head);
        SendBody(socket, reply, reply.body);
        // An endless reply has no end the client could detect, so the connection is never reused
        // after it.
        return !close && !reply.endless;
    }
};

ScriptedHttpServer::ScriptedHttpServer(const TlsIdentity* tls, const std::string& bindAddress)
    : impl(new Impl)
{
    // With VERIFY_NONE, the server does not ask the client for a certificate.
    if (tls != nullptr)
        impl->context = new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, tls->keyFile,
                                               tls->certFile, "", Poco::Net::Context::VERIFY_NONE);
    // Port 0 lets the system choose the port; `true` allows address reuse.
    impl->listener.bind(Poco::Net::SocketAddress(bindAddress, 0), true);
    impl->listener.listen(64);
    // Read back after bind, since only the system knows which port it chose.
    port = impl->listener.address().port();
    baseUrl = std::string(tls != nullptr ? "https://" : "http://") + bindAddress + ":" + std::to_string(port);
    // Started last, after every field the accept loop reads has been set.
    impl->acceptor = std::thread([this] { impl->AcceptLoop(); });
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    Stop();
}

void ScriptedHttpServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(impl->mutex);
        // exchange makes a second call, including the destructor's, return at once.
        if (impl->stopping.exchange(true))
            return;
        // Notified under the lock, so a thread between its predicate check and its wait cannot
        // miss the signal.
        impl->stopped.notify_all();
    }
    impl->acceptor.join();
    // The acceptor has ended, so the list no longer grows.
    for (Impl::Connection& connection : impl->connections)
    {
        {
            std::lock_guard<std::mutex> lock(connection.mutex);
            // shutdown wakes a receive blocked in Serve without closing the descriptor. The open
            // flag keeps it away from a descriptor that Serve has already closed and that may have
            // been reused.
            if (connection.open)
                ::shutdown(connection.socket.impl()->sockfd(), SHUT_RDWR);
        }
        // Joined after the shutdown, so a thread blocked in a read can return first.
        connection.thread.join();
    }
    impl->listener.close();
}

void ScriptedHttpServer::Push(ScriptedReply reply)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->queue.push_back(std::move(reply));
}

void ScriptedHttpServer::StallConnections()
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->stall = true;
}

void ScriptedHttpServer::SetHandler(Handler handler)
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->handler = std::move(handler);
}

std::string ScriptedHttpServer::Url(const std::string& pathAndQuery) const
{
    return baseUrl + pathAndQuery;
}

std::vector<RecordedRequest> ScriptedHttpServer::Requests() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Returns a copy, so the caller can read it without holding the lock while connections keep
    // appending.
    return impl->requests;
}

int ScriptedHttpServer::Connections() const
{
    std::lock_guard<std::mutex> lock(impl->mutex);
    // Counts every accepted connection, including stalled ones and ones already closed.
    return impl->connectionCount;
}

// Returns a port that was free a moment ago and has no listener after the probe closes, so a
// connection to it is normally refused; another process may still take it in the meantime.
unsigned short ClosedPort()
{
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    const unsigned short port = probe.address().port();
    probe.close();
    return port;
}
}  // namespace testcommon
