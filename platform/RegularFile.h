#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace platform
{
/// A file opened for reading only if it is a regular file. The open never blocks (a FIFO
/// without a writer would wait forever) and anything that is not a regular file (FIFO, device
/// such as /dev/zero, socket, directory) is refused, so a reader pointed at one fails at once
/// instead of hanging or reading without end. Symbolic links are followed.
class RegularFile
{
public:
    /// Opens `path`; IsOpen() tells whether that worked, Error() why not.
    explicit RegularFile(const std::filesystem::path& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    /// Why the file is not open ("... is not a regular file", "cannot open ...: reason").
    const std::string& Error() const { return error_; }
    /// The size when it was opened.
    std::uint64_t Size() const { return size_; }

    /// Reads exactly `length` bytes at `offset`; false on an error or a short read.
    bool ReadAt(std::uint64_t offset, void* buffer, std::size_t length) const;

    /// The whole of the regular file at `path`, or nullopt with `error` set when it cannot be
    /// opened, is not a regular file, holds more than `maxSize` bytes (checked before reading,
    /// and again while reading in case it grows) or cannot be read.
    static std::optional<std::string> ReadAll(const std::filesystem::path& path, std::uint64_t maxSize,
                                              std::string& error);

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string error_;
};
}  // namespace platform
