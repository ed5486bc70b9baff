/*
 * Builds ZIP archives in memory for the tests. Each entry gets a local file header followed by its
 * data, plus a matching central directory record collected separately. After the last entry the
 * directory is appended and closed by an end-of-central-directory record. Entries carry a Unix
 * mode in the high external-attribute bits, so file types, permissions and symlinks can be checked
 * after extraction. wrongCrc and declaredSize let tests build damaged archives. Put16 and Put32
 * write every integer little-endian.
 */
#include "ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace installtest
{
namespace
{
// Writes the low 16 bits, low byte first, and ignores any higher bits.
void Put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Deflate(const std::string& data)
{
    z_stream stream{};
    // A negative window size makes zlib produce raw deflate with no zlib header or checksum, which
    // is the form ZIP method 8 stores.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives enough room for one Z_FINISH call to complete, so no output loop is
    // needed.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Trims the buffer to the bytes actually produced.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

constexpr std::uint32_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01
}  // namespace

ZipEntry File(const std::string& name, const std::string& data, std::uint32_t permissions)
{
    // Regular-file type bits are combined with the given permissions, and the data is compressed
    // with method 8.
    return ZipEntry{name, data, 0100000 | permissions, 8, false};
}

ZipEntry Folder(const std::string& name, std::uint32_t permissions)
{
    // Directory type bits with no data, stored uncompressed.
    return ZipEntry{name, "", 0040000 | permissions, 0, false};
}

ZipEntry Symlink(const std::string& name, const std::string& target)
{
    // The symlink's target path is stored uncompressed as the entry data, with all permission bits
    // set.
    return ZipEntry{name, target, 0120777, 0, false};
}

std::string BuildZip(const std::vector<ZipEntry>& entries)
{
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries)
    {
        std::uint32_t crc = static_cast<std::uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size())));
        // Flipping bits leaves a checksum that cannot match the data, so extraction of this entry
        // should fail.
        if (entry.wrongCrc)
            crc ^= 0xDEADBEEF;
        const std::string stored = entry.method == 8 ? Deflate(entry.data) : entry.data;
        // Only a trailing slash in the name sets the DOS directory flag; Folder's Unix mode alone
        // does not.
        const bool folder = !entry.name.empty() && entry.name.back() == '/';
        // The position of this local header is recorded in the directory record, so readers can
        // locate the entry.
        const std::uint32_t offset = static_cast<std::uint32_t>(archive.size());

        // These fields are written identically into the local header and the central directory
        // record, so both always agree.
        auto common = [&](std::string& out)
        {
            Put16(out, 20);  // version needed
            Put16(out, 0);   // flags
            Put16(out, entry.method);
            Put16(out, 0);  // time
            Put16(out, kDosDate);
            Put32(out, crc);
            Put32(out, static_cast<std::uint32_t>(stored.size()));
            // When declaredSize is set, it replaces the true uncompressed size, so an archive can
            // claim a size its data does not have.
            Put32(out, entry.declaredSize.value_or(static_cast<std::uint32_t>(entry.data.size())));
            Put16(out, static_cast<std::uint32_t>(entry.name.size()));
            Put16(out, 0);  // extra field length
        };

        Put32(archive, 0x04034b50);
        common(archive);
        archive += entry.name;
        archive += stored;

        Put32(directory, 0x02014b50);
        Put16(directory, (entry.unixMode != 0 ? 3u << 8 : 0u) | 20u);  // made by: Unix or FAT
        common(directory);
        Put16(directory, 0);  // comment length
        Put16(directory, 0);  // disk
        Put16(directory, 0);  // internal attributes
        // The Unix mode goes in the high 16 bits, and 0x10 in the low bits is the DOS directory
        // flag.
        Put32(directory, (entry.unixMode << 16) | (folder ? 0x10u : 0u));
        Put32(directory, offset);
        directory += entry.name;
    }
    const std::uint32_t directoryOffset = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    // End-of-central-directory record: two zero disk numbers, the entry count for this disk and in
    // total, the directory size and offset, and an empty comment.
    Put32(archive, 0x06054b50);
    Put16(archive, 0);
    Put16(archive, 0);
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put16(archive, static_cast<std::uint32_t>(entries.size()));
    Put32(archive, static_cast<std::uint32_t>(directory.size()));
    Put32(archive, directoryOffset);
    Put16(archive, 0);
    return archive;
}
}  // namespace installtest
