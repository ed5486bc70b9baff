/*
 * Wraps a read-only descriptor and refuses it unless it names a regular file. The constructor
 * opens without blocking, checks the type with fstat and records the size. ReadAt reads at
 * absolute offsets with pread, and ReadAll opens a RegularFile and reads it sequentially through
 * that object's private descriptor. The object owns the descriptor and closes it on destruction;
 * copying is deleted, so it is closed only once.
 */
#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform
{
RegularFile::RegularFile(const std::filesystem::path& path)
{
    // O_CLOEXEC keeps the descriptor out of programs started through exec. O_NOCTTY keeps a
    // terminal opened here from becoming the controlling terminal before it is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
    {
        error_ = "cannot open " + path.string() + ": " + std::strerror(errno);
        return;
    }
    struct stat info = {};
    // fstat examines the descriptor just opened rather than the path again, so the file that was
    // checked is the one that gets read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        error_ = path.string() + " is not a regular file";
        ::close(fd);
        return;
    }
    // Regular files never block; clearing the flag keeps reads plain all the same.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool RegularFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const
{
    if (fd_ < 0)
        return false;
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < length)
    {
        // pread leaves the file offset alone, so ReadAt calls need no particular order.
        const ssize_t got = ::pread(fd_, out + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes before the length is reached means end of file, which counts as a short read.
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::string> RegularFile::ReadAll(const std::filesystem::path& path, std::uint64_t maxSize,
                                                std::string& error)
{
    RegularFile file(path);
    if (!file.IsOpen())
    {
        error = file.Error();
        return std::nullopt;
    }
    const std::string tooLarge = path.string() + " is larger than " + std::to_string(maxSize) + " bytes";
    if (file.Size() > maxSize)
    {
        error = tooLarge;
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true)
    {
        const ssize_t got = ::read(file.fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            error = "cannot read " + path.string() + ": " + std::strerror(errno);
            return std::nullopt;
        }
        // An empty file yields an empty string, not nullopt.
        if (got == 0)
            return text;
        // Checked before appending, so the text never exceeds maxSize, even when the file grew
        // after its size was taken.
        if (text.size() + static_cast<std::size_t>(got) > maxSize)
        {
            error = tooLarge;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}
}  // namespace platform
