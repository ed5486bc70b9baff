#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

/// Builds a minimal PE image (headers, one ".rsrc" section holding a version resource) so that
/// tests can write well-formed and deliberately broken files. The offsets of the interesting
/// structures are kept so that a test can patch them.
struct PeBuilder
{
    bool pe32Plus = true;
    uint32_t fileVersionMs = 0;
    uint32_t fileVersionLs = 0;
    uint32_t productVersionMs = 0;
    uint32_t productVersionLs = 0;
    uint32_t resourceName = 1;  // id of the version resource (VS_VERSION_INFO is 1)

    // Filled by Build(): file offsets.
    size_t peHeader = 0;
    size_t sectionCountField = 0;
    size_t resourceDirectoryField = 0;  // the data directory entry (RVA, size)
    size_t sectionHeader = 0;
    size_t rootDirectory = 0;
    size_t nameDirectory = 0;
    size_t languageDirectory = 0;
    size_t dataEntry = 0;
    size_t versionBlock = 0;
    size_t fixedInfo = 0;

    static constexpr uint32_t kSectionRva = 0x1000;
    static constexpr uint32_t kSectionOffset = 0x200;

    PeBuilder& FileVersion(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
    {
        fileVersionMs = (uint32_t{a} << 16) | b;
        fileVersionLs = (uint32_t{c} << 16) | d;
        return *this;
    }

    std::vector<unsigned char> Build();

    static void Put16(std::vector<unsigned char>& bytes, size_t at, uint16_t value);
    static void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value);
    static void Write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);
};
