/*
 * Hashes a file as it is written, on a thread of its own. The writer passes each written block to
 * Written, which queues it and hands back a spare buffer, or lets the writer keep it when none is
 * free. Run digests the bytes already on disk first, then each queued block after reading back any
 * gap before it, and on Finish reads up to the last written byte. A block out of order or a failed
 * read sets broken, and Finish then answers null.
 */
#include "download/DigestPipeline.h"

#include <algorithm>
#include <boost/filesystem/fstream.hpp>
#include <exception>

namespace Veltrix::UpdateManager
{
DigestPipeline::DigestPipeline(unsigned which, const boost::filesystem::path& path, int64_t prefix,
                               std::size_t spareBlocks, std::size_t blockSize)
    : digests(which), path(path), prefix(prefix), blockSize(blockSize), writtenUpTo(prefix)
{
    // Allocated up front so that the writer never waits for memory either.
    for (std::size_t i = 0; i < spareBlocks; ++i)
        spare.emplace_back(blockSize);
    thread = std::thread([this] { Run(); });
}

DigestPipeline::~DigestPipeline()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
}

std::vector<char> DigestPipeline::Written(std::vector<char> block, std::size_t size, int64_t offset)
{
    std::unique_lock<std::mutex> lock(mutex);
    // With blocks of 1 MiB at 0 and at 1 MiB, a block at 512 KiB sets broken, and every later call
    // only moves writtenUpTo on.
    if (offset != writtenUpTo || broken)
    {
        // The writer went back (or forward): the digests no longer follow the file.
        broken = true;
        writtenUpTo = std::max(writtenUpTo, offset + static_cast<int64_t>(size));
        return block;
    }
    writtenUpTo = offset + static_cast<int64_t>(size);
    // With no spare buffer, the writer keeps its block; the thread reads those bytes back later,
    // up to the next queued offset or up to writtenUpTo on finish.
    if (spare.empty())
    {
        lock.unlock();
        changed.notify_one();
        return block;
    }
    std::vector<char> next = std::move(spare.back());
    spare.pop_back();
    queued.push_back(Block{std::move(block), size, offset});
    lock.unlock();
    changed.notify_one();
    next.resize(blockSize);
    return next;
}

const FileDigests* DigestPipeline::Finish()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        finishing = true;
    }
    changed.notify_all();
    if (thread.joinable())
        thread.join();
    // broken is read after the join, when the thread no longer writes it.
    return broken ? nullptr : &digests;
}

void DigestPipeline::Run()
{
    try
    {
        // The part already on disk is digested while the rest arrives.
        if (!DigestFromFile(prefix))
            throw std::runtime_error("the file cannot be read back");
        for (;;)
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return stopping || finishing || !queued.empty(); });
            // stopping wins over a pending finish, so the destructor never waits for a read-back.
            if (stopping || broken)
                return;
            if (queued.empty())
            {
                // Finishing: what the writer kept for lack of spare blocks is read back.
                const int64_t end = writtenUpTo;
                lock.unlock();
                if (!DigestFromFile(end))
                    throw std::runtime_error("the file cannot be read back");
                digests.Finish();
                return;
            }
            Block block = std::move(queued.front());
            queued.pop_front();
            lock.unlock();

            // If a block is queued at 2 MiB while hashedUpTo is 1 MiB, the megabyte the writer
            // kept is read from the file first, so the hash stays in file order.
            if (!DigestFromFile(block.offset))
                throw std::runtime_error("the file cannot be read back");
            digests.Update(block.data.data(), block.size);
            hashedUpTo += static_cast<int64_t>(block.size);

            lock.lock();
            spare.push_back(std::move(block.data));
        }
    }
    catch (const std::exception&)
    {
        std::lock_guard<std::mutex> lock(mutex);
        broken = true;
    }
}

bool DigestPipeline::DigestFromFile(int64_t end)
{
    if (end == hashedUpTo)
        return true;
    if (end < hashedUpTo)
        return false;
    boost::filesystem::ifstream file(path, std::ios::in | std::ios::binary);
    if (!file || !file.seekg(hashedUpTo))
        return false;
    std::vector<char> buffer(std::min<std::size_t>(blockSize, 256 * 1024));
    while (hashedUpTo < end)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // This is checked per chunk so that the destructor does not wait through a long
            // read-back.
            if (stopping)
                return false;
        }
        const auto wanted = static_cast<std::streamsize>(
            std::min<int64_t>(end - hashedUpTo, static_cast<int64_t>(buffer.size())));
        file.read(buffer.data(), wanted);
        // A short read, such as from a file cut shorter, fails.
        if (file.gcount() != wanted)
            return false;
        digests.Update(buffer.data(), static_cast<std::size_t>(wanted));
        hashedUpTo += wanted;
    }
    return true;
}
}  // namespace Veltrix::UpdateManager
