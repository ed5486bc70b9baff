// A PE file's version resource. The reader never throws, and a version it reports comes from a
// fixed-file-information block that is really in the file (signature 0xFEEF04BD, then the
// structure version, then the four version words).
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "FuzzFolder.h"
#include "platform/PeVersion.h"

namespace
{
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool HoldsBlock(const uint8_t* data, size_t size, const platform::FixedFileVersion& v)
{
    for (size_t at = 0; at + 24 <= size; ++at)
        if (Le32(data + at) == 0xFEEF04BDu && Le32(data + at + 8) == v.fileVersionMs &&
            Le32(data + at + 12) == v.fileVersionLs && Le32(data + at + 16) == v.productVersionMs &&
            Le32(data + at + 20) == v.productVersionLs)
            return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzFolder folder("pe");
    const std::filesystem::path file = folder.Path() / "program.exe";
    FuzzFolder::Write(file, data, size);

    platform::FixedFileVersion version;
    bool found = false;
    FUZZ_NO_THROW(found = platform::ReadFixedFileVersion(file, version));
    if (found)
        FUZZ_CHECK(HoldsBlock(data, size, version), "a version that is not in the file");
    return 0;
}
