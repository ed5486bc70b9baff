// Portable reader of PE version resources: nothing here depends on the host system, so the same
// code reads executables inside a Wine prefix or anywhere else on disk.
#include "platform/PeVersion.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/RegularFile.h"

namespace platform
{
namespace
{
constexpr uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr uint32_t kVersionResourceName = 1;   // VS_VERSION_INFO
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kSubdirectoryFlag = 0x80000000;
constexpr uint32_t kNameIsStringFlag = 0x80000000;
constexpr size_t kFixedInfoSize = 52;
// Windows rejects images with more sections than this; it also bounds the section table read.
constexpr uint16_t kMaxSections = 96;

/// Random access to the file that refuses every read reaching past its end.
class BoundedFile
{
public:
    // A FIFO or device is refused at the open: it has no end to bound the reads by.
    explicit BoundedFile(const std::filesystem::path& path) : file(path), size(file.Size()) {}

    bool Read(uint64_t offset, void* buffer, uint64_t length)
    {
        if (!file.IsOpen() || offset > size || length > size - offset)
            return false;
        return file.ReadAt(offset, buffer, static_cast<size_t>(length));
    }

    std::optional<uint16_t> U16(uint64_t offset)
    {
        unsigned char b[2];
        if (!Read(offset, b, 2))
            return std::nullopt;
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }

    std::optional<uint32_t> U32(uint64_t offset)
    {
        unsigned char b[4];
        if (!Read(offset, b, 4))
            return std::nullopt;
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }

private:
    RegularFile file;
    uint64_t size = 0;
};

struct Section
{
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

class PeImage
{
public:
    explicit PeImage(const std::filesystem::path& path) : file(path) {}

    bool ReadHeaders()
    {
        if (file.U16(0) != 0x5A4D)  // "MZ"
            return false;
        const auto peOffset = file.U32(0x3C);
        if (!peOffset || file.U32(*peOffset) != 0x00004550)  // "PE\0\0"
            return false;
        const uint64_t coff = uint64_t{*peOffset} + 4;
        const auto sectionCount = file.U16(coff + 2);
        const auto optionalSize = file.U16(coff + 16);
        if (!sectionCount || !optionalSize || *sectionCount > kMaxSections)
            return false;
        const uint64_t optional = coff + 20;
        const auto magic = file.U16(optional);
        uint64_t directoryCountAt = 0;
        if (magic == 0x10B)
            directoryCountAt = optional + 92;  // PE32
        else if (magic == 0x20B)
            directoryCountAt = optional + 108;  // PE32+
        else
            return false;
        const auto directoryCount = file.U32(directoryCountAt);
        const uint64_t resourceEntry = directoryCountAt + 4 + 2 * 8;
        if (!directoryCount || *directoryCount < 3 || resourceEntry + 8 > optional + *optionalSize)
            return false;
        const auto rva = file.U32(resourceEntry);
        if (!rva || *rva == 0)
            return false;
        resourceRva = *rva;

        const uint64_t table = optional + *optionalSize;
        for (uint16_t i = 0; i < *sectionCount; ++i)
        {
            unsigned char raw[40];
            if (!file.Read(table + uint64_t{i} * 40, raw, sizeof raw))
                return false;
            auto word = [&raw](size_t at)
            {
                return static_cast<uint32_t>(raw[at]) | (static_cast<uint32_t>(raw[at + 1]) << 8) |
                       (static_cast<uint32_t>(raw[at + 2]) << 16) |
                       (static_cast<uint32_t>(raw[at + 3]) << 24);
            };
            sections.push_back({word(12), word(8), word(16), word(20)});
        }
        return true;
    }

    /// File offset of `length` bytes starting at the relative virtual address, when they lie
    /// inside one section's raw data.
    std::optional<uint64_t> Map(uint64_t rva, uint64_t length) const
    {
        for (const Section& s : sections)
        {
            if (rva < s.virtualAddress)
                continue;
            const uint64_t delta = rva - s.virtualAddress;
            if (delta > s.rawSize || length > s.rawSize - delta)
                continue;
            return uint64_t{s.rawOffset} + delta;
        }
        return std::nullopt;
    }

    /// Offset (relative to the resource directory) stored in the entry whose id is `id`, or in
    /// the first entry when `id` is empty. `wantSubdirectory` says what the entry must point to.
    std::optional<uint32_t> FindEntry(uint32_t directory, std::optional<uint32_t> id, bool wantSubdirectory)
    {
        const auto at = Map(uint64_t{resourceRva} + directory, 16);
        if (!at)
            return std::nullopt;
        const auto named = file.U16(*at + 12);
        const auto ids = file.U16(*at + 14);
        if (!named || !ids)
            return std::nullopt;
        const uint32_t count = uint32_t{*named} + *ids;
        // Entries must lie inside the section as well; Map checks the whole table at once so
        // that an absurd entry count fails before any entry is read.
        const auto entries = Map(uint64_t{resourceRva} + directory + 16, uint64_t{count} * 8);
        if (!entries)
            return std::nullopt;
        std::optional<uint32_t> found;
        for (uint32_t i = 0; i < count && !found; ++i)
        {
            const auto name = file.U32(*entries + uint64_t{i} * 8);
            const auto offset = file.U32(*entries + uint64_t{i} * 8 + 4);
            if (!name || !offset)
                return std::nullopt;
            if (id && ((*name & kNameIsStringFlag) != 0 || *name != *id))
                continue;
            found = *offset;
        }
        if (!found && id && *id == kVersionResourceName)
            return FindEntry(directory, std::nullopt, wantSubdirectory);
        if (!found || ((*found & kSubdirectoryFlag) != 0) != wantSubdirectory)
            return std::nullopt;
        return *found & ~kSubdirectoryFlag;
    }

    bool ReadVersion(FixedFileVersion& version)
    {
        // Exactly three levels (type, name, language) are walked, so a directory that points
        // back at itself or an ancestor ends the walk instead of looping.
        const auto names = FindEntry(0, kResourceTypeVersion, true);
        if (!names)
            return false;
        const auto languages = FindEntry(*names, kVersionResourceName, true);
        if (!languages)
            return false;
        const auto leaf = FindEntry(*languages, std::nullopt, false);
        if (!leaf)
            return false;
        const auto leafAt = Map(uint64_t{resourceRva} + *leaf, 16);
        if (!leafAt)
            return false;
        const auto dataRva = file.U32(*leafAt);
        const auto dataSize = file.U32(*leafAt + 4);
        if (!dataRva || !dataSize)
            return false;
        const auto data = Map(*dataRva, *dataSize);
        if (!data)
            return false;
        return ReadFixedInfo(*data, *dataSize, version);
    }

private:
    // VS_VERSIONINFO: wLength, wValueLength, wType, the UTF-16 key with its terminator, padding to a 32-bit
    // boundary, then the VS_FIXEDFILEINFO value.
    bool ReadFixedInfo(uint64_t at, uint32_t size, FixedFileVersion& version)
    {
        const auto length = file.U16(at);
        const auto valueLength = file.U16(at + 2);
        if (!length || !valueLength || *valueLength < kFixedInfoSize)
            return false;
        const uint64_t limit = std::min<uint64_t>(size, *length);
        // The key is "VS_VERSION_INFO"; like the system's own reader, skip whatever text is there.
        uint64_t pos = 6;
        for (;;)
        {
            if (pos + 2 > limit)
                return false;
            const auto c = file.U16(at + pos);
            if (!c)
                return false;
            pos += 2;
            if (*c == 0)
                break;
        }
        pos = (pos + 3) & ~uint64_t{3};
        if (pos + kFixedInfoSize > limit)
            return false;
        unsigned char info[kFixedInfoSize];
        if (!file.Read(at + pos, info, sizeof info))
            return false;
        auto word = [&info](size_t index)
        {
            const size_t o = index * 4;
            return static_cast<uint32_t>(info[o]) | (static_cast<uint32_t>(info[o + 1]) << 8) |
                   (static_cast<uint32_t>(info[o + 2]) << 16) | (static_cast<uint32_t>(info[o + 3]) << 24);
        };
        if (word(0) != kFixedInfoSignature)
            return false;
        version.fileVersionMs = word(2);
        version.fileVersionLs = word(3);
        version.productVersionMs = word(4);
        version.productVersionLs = word(5);
        return true;
    }

    BoundedFile file;
    uint32_t resourceRva = 0;
    std::vector<Section> sections;
};
}  // namespace

bool ReadFixedFileVersion(const std::filesystem::path& file, FixedFileVersion& version)
{
    try
    {
        PeImage image(file);
        FixedFileVersion found;
        if (!image.ReadHeaders() || !image.ReadVersion(found))
            return false;
        version = found;
        return true;
    }
    catch (const std::exception&)
    {
        return false;  // allocation or stream failures count as "no version"
    }
}
}  // namespace platform
