#pragma once

#include <boost/filesystem/path.hpp>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "download/FileDigests.h"

namespace Veltrix::UpdateManager
{
/// Digests a file while it is being written, on a thread of its own, so that a finished download
/// need not be read again and the transfer never waits for the hash.
///
/// The thread first digests the part of the file already on disk (the `prefix` bytes a resumed
/// download keeps), then the blocks the writer hands over with Written, in file order. The
/// writer never waits: when all spare blocks are still queued it keeps its block, and the thread
/// reads those bytes back from the file when it gets to them. Memory stays bounded by the spare
/// blocks whatever the file size.
///
/// The digests describe the file only as far as Covered() says, and only when nothing went
/// wrong: a block handed over out of order (the writer went back) or a failed read leaves
/// Finish answering null, and the caller must read the file itself.
class DigestPipeline
{
public:
    /// Starts the thread for the digests `which` (FileDigests::Which) of the file at `path`, whose
    /// first `prefix` bytes are already written. `spareBlocks` blocks of `blockSize` bytes at most
    /// are held for the writer to swap with.
    DigestPipeline(unsigned which, const boost::filesystem::path& path, int64_t prefix,
                   std::size_t spareBlocks = 3, std::size_t blockSize = 1024 * 1024);
    /// Stops the thread without finishing (an abandoned transfer keeps no digest).
    ~DigestPipeline();
    DigestPipeline(const DigestPipeline&) = delete;
    DigestPipeline& operator=(const DigestPipeline&) = delete;

    /// Called by the writer once the first `size` bytes of `block` are in the file at `offset`.
    /// Answers the block to fill next: a spare one, or `block` itself when none is free (its
    /// bytes are then read back from the file). Never blocks on the hash.
    std::vector<char> Written(std::vector<char> block, std::size_t size, int64_t offset);

    /// Waits until everything written so far is digested, then finishes the digests. Null when
    /// they do not follow the file. Called once, after the last Written.
    const FileDigests* Finish();
    /// Bytes from the start of the file that the finished digests cover.
    int64_t Covered() const { return hashedUpTo; }

private:
    struct Block
    {
        std::vector<char> data;
        std::size_t size = 0;
        int64_t offset = 0;
    };

    void Run();
    // Digests the file's bytes from hashedUpTo to `end`; false when they cannot be read.
    bool DigestFromFile(int64_t end);

    FileDigests digests;
    const boost::filesystem::path path;
    const int64_t prefix;
    const std::size_t blockSize;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block> queued;              // written blocks waiting for the hash, in file order
    std::vector<std::vector<char>> spare;  // empty blocks the writer may swap in
    int64_t writtenUpTo = 0;               // end of the bytes known to be in the file
    bool finishing = false;
    bool stopping = false;
    bool broken = false;     // written by the hash thread; read after it has ended
    int64_t hashedUpTo = 0;  // the hash thread's, read after it has ended
    std::thread thread;
};
}  // namespace Veltrix::UpdateManager
