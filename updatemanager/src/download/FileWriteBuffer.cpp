/*
 * Gathers writes in one block and gives each block to a std::filebuf in a single sputn call,
 * either when the block fills or on a flush, seek, sync or close. flushedPosition holds the file
 * position of the block's first byte, so the current position is known without asking the file. A
 * failed write or seek sets `failed`, and only the next Open clears it. When a pipeline is set,
 * each block is passed on to it after it reaches the file.
 */
#include "download/FileWriteBuffer.h"

#include "download/DigestPipeline.h"

namespace Veltrix::UpdateManager
{
FileWriteBuffer::FileWriteBuffer(std::size_t capacity) : buffer(capacity), blockCapacity(capacity)
{
    setp(buffer.data(), buffer.data() + buffer.size());
}

FileWriteBuffer::~FileWriteBuffer()
{
    Close();
}

bool FileWriteBuffer::Open(const boost::filesystem::path& path, int64_t offset)
{
    // in|out opens an existing file without truncating it.
    failed = file.open(path.string(), std::ios::in | std::ios::out | std::ios::binary) == nullptr;
    if (!failed)
        failed = file.pubseekpos(offset, std::ios::out) == pos_type(off_type(-1));
    flushedPosition = offset;
    setp(buffer.data(), buffer.data() + buffer.size());
    return !failed;
}

bool FileWriteBuffer::Close()
{
    if (!file.is_open())
        return !failed;
    const bool flushed = Flush();
    const bool closed = file.close() != nullptr;
    return flushed && closed && !failed;
}

bool FileWriteBuffer::Flush()
{
    const std::streamsize pending = pptr() - pbase();
    if (pending > 0)
    {
        // The failure stays set, so later flushes write nothing more and the file never gets a
        // block that follows a gap.
        if (failed || !file.is_open() || file.sputn(pbase(), pending) != pending)
        {
            failed = true;
        }
        else if (pipeline != nullptr)
        {
            // The file stream keeps a short tail to itself; the hash may read these bytes back.
            failed = file.pubsync() != 0;
            buffer = pipeline->Written(std::move(buffer), static_cast<std::size_t>(pending), flushedPosition);
            // The pipeline may hand back a vector of any size; resizing it keeps the put area at
            // the block size given at construction.
            buffer.resize(blockCapacity);
            flushedPosition += pending;
        }
        else
        {
            flushedPosition += pending;
        }
    }
    setp(buffer.data(), buffer.data() + buffer.size());
    return !failed;
}

FileWriteBuffer::int_type FileWriteBuffer::overflow(int_type ch)
{
    if (!Flush())
        return traits_type::eof();
    if (!traits_type::eq_int_type(ch, traits_type::eof()))
    {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int FileWriteBuffer::sync()
{
    return Flush() && file.pubsync() == 0 ? 0 : -1;
}

FileWriteBuffer::pos_type FileWriteBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                   std::ios_base::openmode which)
{
    if (failed)
        return pos_type(off_type(-1));
    // This is the position after every byte handed over, pending ones included. Opened at 1000
    // with 8192 bytes pending, it answers 9192 without a system call.
    if (offset == 0 && direction == std::ios_base::cur)
        return pos_type(flushedPosition + (pptr() - pbase()));
    if (!Flush())
        return pos_type(off_type(-1));
    // The openmode argument is not passed on, so only the file's output position moves.
    const pos_type reached = file.pubseekoff(offset, direction, std::ios_base::out);
    if (reached == pos_type(off_type(-1)))
        failed = true;
    else
        flushedPosition = static_cast<int64_t>(reached);
    return reached;
}

FileWriteBuffer::pos_type FileWriteBuffer::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}
}  // namespace Veltrix::UpdateManager
