/*
 * Turns platform lookups of folders and of the executable path into UTF-8 text and splits paths
 * into folder parts. Failures are printed to a standard stream and answered with false or an empty
 * text, so callers must check.
 */
#include "support/PathHelpers.h"

#include <cerrno>
#include <cstdint>
#include <iostream>

#include "platform/ModulePath.h"

namespace Veltrix
{
namespace
{
// UTF-8 is the narrow code page here: a path that is not valid UTF-8 has no narrow form.
bool IsValidUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        // Each lead byte sets how many continuation bytes follow and contributes its payload bits;
        // 0x80..0xBF or 0xF8 and above cannot start a sequence.
        const auto byte = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t codePoint = 0;
        if (byte < 0x80)
        {
            ++i;
            continue;
        }
        if ((byte & 0xE0) == 0xC0)
            extra = 1, codePoint = byte & 0x1F;
        else if ((byte & 0xF0) == 0xE0)
            extra = 2, codePoint = byte & 0x0F;
        else if ((byte & 0xF8) == 0xF0)
            extra = 3, codePoint = byte & 0x07;
        else
            return false;
        // Rejects a sequence cut off by the end of the text, such as a lone "\xE2".
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // Smallest code point each length may encode: "\xC0\x80" decodes to 0, below 0x80, and is
        // refused as overlong.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // Beyond 0x10FFFF or in the surrogate range 0xD800..0xDFFF is not a valid scalar value, so
        // "\xED\xA0\x80" is refused.
        if (codePoint < kSmallest[extra] || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}
}  // namespace

bool GetKnownFolderPath(platform::KnownFolder folder, std::string& out)
{
    std::string path;
    if (!platform::KnownFolderPath(folder, path))
        return false;
    if (!IsValidUtf8(path))
    {
        // Prints the value of EILSEQ as the error code; `out` keeps its earlier contents.
        std::cout << "GetLastError after WideCharToMultiByte returned " << static_cast<unsigned long>(EILSEQ)
                  << "\n"
                  << std::flush;
        return false;
    }
    out = path;
    return true;
}

std::string GetDyLibFullPath()
{
    std::string path;
    int error = 0;
    if (!platform::ModulePath(path, error))
    {
        std::cerr << "GetModuleFileNameA returned " << error << "\n" << std::flush;
        return std::string();
    }
    return path;
}

std::string ParentPath(const std::string& path)
{
    std::string folder = path;
    // Trailing separators go first, so "C:\a\b\" becomes "C:\a\b", then "C:/a/b", and the answer
    // is "C:/a".
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    for (char& c : folder)
        if (c == '\\')
            c = '/';
    const size_t last = folder.rfind('/');
    return last == std::string::npos ? std::string() : folder.substr(0, last);
}
}  // namespace Veltrix
