/*
 * Assembles a minimal PE image in memory: the MZ signature, PE, COFF and optional headers, and one
 * ".rsrc" section. That section holds a three-level resource directory leading to a VS_VERSIONINFO
 * block that contains only the fixed file info. Build records the file offset of each structure in
 * the builder's fields, so a test can patch bytes afterwards and store the result with Write. All
 * multi-byte values are written little-endian through Put16 and Put32, which grow the vector when
 * writing past its end.
 */
#include "common/PeBuilder.h"

#include <fstream>

void PeBuilder::Put16(std::vector<unsigned char>& bytes, size_t at, uint16_t value)
{
    // Growing on demand lets Build write beyond the current end; any bytes skipped over stay zero.
    if (bytes.size() < at + 2)
        bytes.resize(at + 2);
    bytes[at] = value & 0xFF;
    // Little-endian, e.g. 0x8664 is stored as 0x64 then 0x86.
    bytes[at + 1] = value >> 8;
}

void PeBuilder::Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    Put16(bytes, at, value & 0xFFFF);
    Put16(bytes, at + 2, value >> 16);
}

void PeBuilder::Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> PeBuilder::Build()
{
    // All headers fit in the first 0x200 bytes; the section's raw data starts right after them.
    std::vector<unsigned char> b(kSectionOffset, 0);
    b[0] = 'M';
    b[1] = 'Z';
    // Offset 0x3C holds e_lfanew, the file offset of the PE signature.
    peHeader = 0x40;
    Put32(b, 0x3C, static_cast<uint32_t>(peHeader));
    b[peHeader] = 'P';
    b[peHeader + 1] = 'E';
    const size_t coff = peHeader + 4;
    // Optional header sizes for PE32+ and PE32, each with 16 data directories.
    const uint16_t optionalSize = pe32Plus ? 240 : 224;
    Put16(b, coff, pe32Plus ? 0x8664 : 0x14C);
    sectionCountField = coff + 2;
    Put16(b, sectionCountField, 1);
    Put16(b, coff + 16, optionalSize);
    Put16(b, coff + 18, 0x2022);
    const size_t optional = coff + 20;
    Put16(b, optional, pe32Plus ? 0x20B : 0x10B);
    // Fixed optional-header fields take 112 bytes (PE32+) or 96 (PE32); the 4 bytes just before
    // the directories hold their count, 16.
    const size_t directories = optional + (pe32Plus ? 112 : 96);
    Put32(b, directories - 4, 16);
    // Each directory entry is 8 bytes, and entry 2 is the resource table.
    resourceDirectoryField = directories + 2 * 8;
    sectionHeader = optional + optionalSize;

    // Resource tree: type RT_VERSION -> name -> language 0x409 -> data entry -> VS_VERSIONINFO.
    rootDirectory = kSectionOffset;
    // Each directory here is a 16-byte header plus one 8-byte entry, hence the 24-byte steps; the
    // data entry takes 16 bytes.
    nameDirectory = rootDirectory + 24;
    languageDirectory = nameDirectory + 24;
    dataEntry = languageDirectory + 24;
    versionBlock = dataEntry + 16;
    auto relative = [](size_t offset) { return static_cast<uint32_t>(offset - kSectionOffset); };
    auto directory = [&](size_t at, uint32_t id, uint32_t target)
    {
        // Offset 14 holds the number of id entries; the single entry's id and target follow at
        // offsets 16 and 20.
        Put16(b, at + 14, 1);  // one id entry
        Put32(b, at + 16, id);
        Put32(b, at + 20, target);
    };
    // Targets are offsets from the section start. The high bit marks a target that is another
    // directory, so it is set on the root and name levels but not on the language entry, which
    // points at the data entry.
    directory(rootDirectory, 16, 0x80000000u | relative(nameDirectory));
    directory(nameDirectory, resourceName, 0x80000000u | relative(languageDirectory));
    directory(languageDirectory, 0x409, relative(dataEntry));

    const std::u16string key = u"VS_VERSION_INFO";
    // The key follows the 6-byte header of length, value length and type.
    size_t pos = versionBlock + 6;
    for (char16_t c : key)
    {
        Put16(b, pos, c);
        pos += 2;
    }
    Put16(b, pos, 0);
    pos += 2;
    // Aligns the fixed info to 4 bytes. The version block starts at 0x258; the key and its
    // terminator end at 0x27E, which rounds up to 0x280.
    pos = (pos + 3) & ~size_t{3};
    fixedInfo = pos;
    Put32(b, fixedInfo, 0xFEEF04BD);
    Put32(b, fixedInfo + 4, 0x00010000);
    Put32(b, fixedInfo + 8, fileVersionMs);
    Put32(b, fixedInfo + 12, fileVersionLs);
    Put32(b, fixedInfo + 16, productVersionMs);
    Put32(b, fixedInfo + 20, productVersionLs);
    Put32(b, fixedInfo + 48, 0);  // last field of VS_FIXEDFILEINFO
    // Writing the last field grew the vector to the full 52 bytes, so the block length is 0x280 +
    // 52 - 0x258 = 92.
    const size_t blockLength = fixedInfo + 52 - versionBlock;
    Put16(b, versionBlock, static_cast<uint16_t>(blockLength));
    Put16(b, versionBlock + 2, 52);
    // The data entry holds an RVA: the section RVA plus the block's offset inside the section,
    // here 0x1000 + 0x58.
    Put32(b, dataEntry, kSectionRva + relative(versionBlock));
    Put32(b, dataEntry + 4, static_cast<uint32_t>(blockLength));

    const size_t sectionSize = b.size() - kSectionOffset;
    // Rounds up to a 0x200 boundary; the unpadded section of 0xB4 bytes gets a raw size of 0x200.
    const uint32_t rawSize = static_cast<uint32_t>((sectionSize + 0x1FF) & ~size_t{0x1FF});
    b.resize(kSectionOffset + rawSize, 0);
    const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
    for (size_t i = 0; i < 8; ++i)
        b[sectionHeader + i] = static_cast<unsigned char>(name[i]);
    // The virtual size is the unpadded length and the raw size the padded one.
    Put32(b, sectionHeader + 8, static_cast<uint32_t>(sectionSize));
    Put32(b, sectionHeader + 12, kSectionRva);
    Put32(b, sectionHeader + 16, rawSize);
    Put32(b, sectionHeader + 20, kSectionOffset);
    Put32(b, resourceDirectoryField, kSectionRva);
    Put32(b, resourceDirectoryField + 4, static_cast<uint32_t>(sectionSize));
    return b;
}
