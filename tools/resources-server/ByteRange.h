#pragma once

#include <cstdint>
#include <string>

namespace Veltrix::ResourcesServer
{
/// What a "Range" request header asks of a file of a known size.
struct ByteRange
{
    enum class Kind
    {
        Whole,          // no usable single range: answer 200 with the whole file
        Partial,        // answer 206 with bytes first..last (inclusive)
        Unsatisfiable,  // answer 416 with "Content-Range: bytes */size"
    };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t last = 0;

    /// Reads one "bytes=first-last", "bytes=first-" or "bytes=-suffix" range. A header that
    /// is empty, malformed or lists several ranges is ignored (Whole), as HTTP allows; a
    /// last position beyond the end is clamped to the end.
    static ByteRange Parse(const std::string& header, std::uint64_t size);
};
}  // namespace Veltrix::ResourcesServer
