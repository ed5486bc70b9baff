#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <fstream>
#include <streambuf>
#include <vector>

namespace Veltrix::UpdateManager
{
class DigestPipeline;

/// Stream buffer that writes a file in large blocks. The file streams of the standard
/// library hand every write of a kilobyte or more straight to the system and ask the system
/// for the position each time; a download writes 8192-byte chunks and asks for the position
/// after each one, which would cost two system calls per chunk. This buffer collects the
/// chunks and answers the position itself.
///
/// Positioning: seekoff(0, cur) answers the logical position (written bytes included);
/// any other seek flushes first. Opening never truncates.
class FileWriteBuffer : public std::streambuf
{
public:
    explicit FileWriteBuffer(std::size_t capacity = 1024 * 1024);
    ~FileWriteBuffer() override;
    FileWriteBuffer(const FileWriteBuffer&) = delete;
    FileWriteBuffer& operator=(const FileWriteBuffer&) = delete;

    /// Opens an existing file for writing without truncation, positioned at `offset`.
    /// False when the file cannot be opened or the position cannot be reached.
    bool Open(const boost::filesystem::path& path, int64_t offset);
    /// Writes what is pending and closes the file. False when anything could not be written.
    bool Close();
    /// Hands every block to `digests` once it is in the file (null: to nobody); the pipeline
    /// must outlive the writes.
    void Follow(DigestPipeline* digests) { pipeline = digests; }

protected:
    int_type overflow(int_type ch) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    bool Flush();

    std::filebuf file;
    std::vector<char> buffer;
    std::size_t blockCapacity;
    DigestPipeline* pipeline = nullptr;
    int64_t flushedPosition = 0;  // file position of the first pending byte
    bool failed = false;
};
}  // namespace Veltrix::UpdateManager
