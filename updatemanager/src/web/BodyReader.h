#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace Poco::Net
{
class HTTPSession;
}

namespace Veltrix::UpdateManager
{
/// Reads one response body from a session whose head has been received, by the body's framing
/// (Content-Length, chunked, or until the connection closes) and never by the size of a read.
/// A read hands over what has arrived (up to the size the caller asks for) and waits at most as
/// long as the caller says, so that the caller can check for a stop, a deadline or a slow server
/// between short waits. The bytes that came with the head (in the session's buffer) come first,
/// then the socket is read directly; the socket is non-blocking while the reader exists.
class BodyReader
{
public:
    enum class Framing
    {
        Length,   ///< exactly `length` bytes
        Chunked,  ///< chunks up to the last (zero-size) chunk and its trailer
        Close,    ///< everything until the server closes the connection
    };

    enum class Outcome
    {
        Data,     ///< `bytes` body bytes were copied
        Waiting,  ///< nothing arrived within the wait
        End,      ///< the body is complete
        Broken,   ///< the connection ended (or the framing broke) before the body's end
    };

    struct Result
    {
        Outcome outcome;
        int bytes = 0;
    };

    /// `length` is only used with Framing::Length.
    BodyReader(Poco::Net::HTTPSession& session, Framing framing, int64_t length);
    ~BodyReader();
    BodyReader(const BodyReader&) = delete;
    BodyReader& operator=(const BodyReader&) = delete;

    /// Copies up to `size` body bytes that have arrived into `out`, waiting at most `wait` for
    /// the first of them.
    Result Read(char* out, int size, std::chrono::milliseconds wait);

    /// True once the body ended at its framed end with nothing of a later answer read: the
    /// connection can carry the next request.
    bool Reusable() const;

private:
    enum class Chunk
    {
        Size,
        Data,
        DataEnd,
        Trailer,
        Done,
    };

    // Body-level bytes from the session buffer or the socket: > 0 bytes, 0 nothing within
    // `wait`, -1 the connection has ended.
    int Pull(char* to, int size, std::chrono::milliseconds wait);
    Result ReadChunked(char* out, int size, std::chrono::milliseconds wait);
    // Handles one line of the chunked framing; false when it breaks the framing.
    bool ChunkLine(std::string line);

    Poco::Net::HTTPSession& session;
    Framing framing;
    int64_t remaining;  // bytes left: of the body (Length) or of the current chunk (Chunked)
    Chunk chunk = Chunk::Size;
    std::string pending;  // chunked framing: bytes read past the line being parsed
    bool ended = false;
};
}  // namespace Veltrix::UpdateManager
