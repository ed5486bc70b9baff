/*
 * Reads an HTTP response body within a given wait per call, for bodies framed by a length, by
 * chunked encoding or by the connection closing. Read answers Data, Waiting, End or Broken. Pull
 * hands out the bytes the session buffered with the head before reading the socket. Chunked bodies
 * go through a line state machine over the pending text. The socket stays non-blocking for the
 * reader's lifetime.
 */
#include "web/BodyReader.h"

#include <Poco/Net/HTTPSession.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace Veltrix::UpdateManager
{
namespace
{
// A chunk-size or trailer line longer than this is no honest framing.
constexpr size_t kMaxLineLength = 4096;

// The session's buffer holds the body bytes that arrived with the head; the library offers them
// only to its own stream classes.
struct SessionBuffer : Poco::Net::HTTPSession
{
    // Taking &SessionBuffer::buffered inside a derived class yields a pointer to HTTPSession's
    // protected member, which can then be applied to any session.
    static int Buffered(const Poco::Net::HTTPSession& session)
    {
        return (session.*&SessionBuffer::buffered)();
    }
    static int Take(Poco::Net::HTTPSession& session, char* to, int size)
    {
        return (session.*&SessionBuffer::read)(to, size);
    }
};

// Accepts hex digits with blanks around them and ignores an extension after ';'. For example,
// "1A;x" gives 26, while an empty or blank line fails.
bool ParseChunkSize(const std::string& line, int64_t& size)
{
    const std::string digits = line.substr(0, line.find(';'));
    size_t i = 0;
    while (i < digits.size() && (digits[i] == ' ' || digits[i] == '\t'))
        ++i;
    size = 0;
    size_t count = 0;
    for (; i < digits.size(); ++i, ++count)
    {
        const char c = digits[i];
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c == ' ' || c == '\t')
            break;
        else
            return false;
        // At most 15 hex digits are allowed, so the size stays below 2^60 and fits in int64_t.
        if (count >= 15)
            return false;
        size = size * 16 + value;
    }
    for (; i < digits.size(); ++i)
        if (digits[i] != ' ' && digits[i] != '\t')
            return false;
    return count > 0;
}
}  // namespace

BodyReader::BodyReader(Poco::Net::HTTPSession& session, Framing framing, int64_t length)
    : session(session), framing(framing), remaining(framing == Framing::Length ? length : 0)
{
    // Non-blocking, so receiveBytes in Pull returns what has arrived instead of waiting.
    if (session.connected())
        session.socket().setBlocking(false);
}

BodyReader::~BodyReader()
{
    try
    {
        if (session.connected())
            session.socket().setBlocking(true);
    }
    catch (const std::exception&)
    {
        // A socket that cannot be switched back is reset by the owner before any reuse.
    }
}

bool BodyReader::Reusable() const
{
    // Bytes read past the body's end stay in pending and would be lost to the next response, so
    // they forbid reuse.
    return ended && framing != Framing::Close && pending.empty();
}

int BodyReader::Pull(char* to, int size, std::chrono::milliseconds wait)
{
    // Bytes buffered with the head arrived first, so they go out before any socket read. The
    // answer is the number of bytes read, 0 for nothing yet, or -1 for a closed or failed
    // connection.
    const int buffered = SessionBuffer::Buffered(session);
    if (buffered > 0)
        return SessionBuffer::Take(session, to, std::min(size, buffered));
    try
    {
        Poco::Net::StreamSocket& socket = session.socket();
        // A TLS socket may hold decrypted bytes that the descriptor no longer shows.
        if (socket.available() <= 0 &&
            !socket.poll(Poco::Timespan(std::chrono::microseconds(wait).count()),
                         Poco::Net::Socket::SELECT_READ | Poco::Net::Socket::SELECT_ERROR))
            return 0;
        const int n = socket.receiveBytes(to, size);
        // Zero bytes from a socket that reported itself readable means the peer closed the
        // connection.
        if (n == 0)
            return -1;
        return n < 0 ? 0 : n;  // negative: a TLS record is still incomplete
    }
    catch (const std::exception&)
    {
        return -1;
    }
}

BodyReader::Result BodyReader::Read(char* out, int size, std::chrono::milliseconds wait)
{
    if (ended)
        return {Outcome::End};
    if (framing == Framing::Chunked)
        return ReadChunked(out, size, wait);
    if (framing == Framing::Length)
    {
        if (remaining <= 0)
        {
            ended = true;
            return {Outcome::End};
        }
        // A read never asks past the body's end: with 10 bytes left, a 4096-byte read takes at
        // most 10.
        size = static_cast<int>(std::min<int64_t>(size, remaining));
    }
    const int n = Pull(out, size, wait);
    if (n == 0)
        return {Outcome::Waiting};
    if (n < 0)
    {
        // The connection closing ends the body only for close framing; for the other framings it
        // comes too early.
        ended = framing == Framing::Close;
        return {ended ? Outcome::End : Outcome::Broken};
    }
    remaining -= n;
    return {Outcome::Data, n};
}

BodyReader::Result BodyReader::ReadChunked(char* out, int size, std::chrono::milliseconds wait)
{
    for (;;)
    {
        if (chunk == Chunk::Done)
        {
            ended = true;
            return {Outcome::End};
        }
        if (chunk == Chunk::Data)
        {
            const int want = static_cast<int>(std::min<int64_t>(size, remaining));
            int n;
            // Data bytes may already sit in pending, read together with the size line.
            if (!pending.empty())
            {
                n = static_cast<int>(std::min<size_t>(want, pending.size()));
                std::memcpy(out, pending.data(), static_cast<size_t>(n));
                pending.erase(0, static_cast<size_t>(n));
            }
            else
            {
                n = Pull(out, want, wait);
                if (n == 0)
                    return {Outcome::Waiting};
                if (n < 0)
                    return {Outcome::Broken};
            }
            remaining -= n;
            // Each chunk's data is followed by an empty line, which the DataEnd state expects.
            if (remaining == 0)
                chunk = Chunk::DataEnd;
            return {Outcome::Data, n};
        }
        const size_t lineEnd = pending.find('\n');
        if (lineEnd != std::string::npos)
        {
            std::string line = pending.substr(0, lineEnd);
            pending.erase(0, lineEnd + 1);
            if (!ChunkLine(std::move(line)))
                return {Outcome::Broken};
            continue;
        }
        // If no newline has arrived, a line longer than kMaxLineLength marks the body as broken
        // instead of growing pending.
        if (pending.size() > kMaxLineLength)
            return {Outcome::Broken};
        char piece[1024];
        // A piece can hold bytes beyond the line; they stay in pending for the next state.
        const int n = Pull(piece, sizeof(piece), wait);
        if (n == 0)
            return {Outcome::Waiting};
        if (n < 0)
            return {Outcome::Broken};
        pending.append(piece, static_cast<size_t>(n));
    }
}

bool BodyReader::ChunkLine(std::string line)
{
    // A bare LF line ending is accepted too.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    switch (chunk)
    {
        case Chunk::Size:
            if (!ParseChunkSize(line, remaining))
                return false;
            // A size of 0 marks the last chunk; trailer lines follow until an empty one.
            chunk = remaining == 0 ? Chunk::Trailer : Chunk::Data;
            return true;
        case Chunk::DataEnd:
            chunk = Chunk::Size;
            return line.empty();
        case Chunk::Trailer:
            if (line.empty())
                chunk = Chunk::Done;
            return true;
        // The Data and Done states are handled in ReadChunked before any line is parsed.
        default:
            return false;
    }
}
}  // namespace Veltrix::UpdateManager
