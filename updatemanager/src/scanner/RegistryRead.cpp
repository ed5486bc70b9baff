/*
 * Reads string values from the Windows registry through the platform layer. It maps key-path
 * prefixes to roots and the 64-bit access flag to a registry view. A read counts only for a plain
 * string that fits both the UTF-16 and the narrow buffer sizes below.
 */
#include "scanner/RegistryRead.h"

#include <boost/algorithm/string/predicate.hpp>

#include "support/InertText.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
namespace
{
constexpr size_t kValueBufferBytes = 4096;   // UTF-16 bytes, terminator included
constexpr size_t kNarrowBufferBytes = 2048;  // terminator included

/// Number of UTF-16 code units the UTF-8 text takes.
size_t Utf16Units(const std::string& text)
{
    size_t units = 0;
    for (unsigned char c : text)
    {
        if ((c & 0xC0) == 0x80)
            continue;  // continuation byte
        // A lead byte of 0xF0 or above starts a four-byte sequence, which takes a surrogate pair.
        // For example, "é" (two bytes) counts 1 unit and a four-byte character counts 2.
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}
}  // namespace

std::optional<platform::RegistryRoot> ParseRootKey(const std::string& keyPath)
{
    if (boost::algorithm::istarts_with(keyPath, "HKEY_CURRENT_USER"))
        return platform::RegistryRoot::CurrentUser;
    if (boost::algorithm::istarts_with(keyPath, "HKEY_LOCAL_MACHINE"))
        return platform::RegistryRoot::LocalMachine;
    if (boost::algorithm::istarts_with(keyPath, "HKEY_CLASSES_ROOT"))
        return platform::RegistryRoot::ClassesRoot;
    return std::nullopt;
}

bool ReadRegistryString(platform::RegistryRoot root, const std::string& subKey, const std::string& valueName,
                        uint32_t access, std::string& value)
{
    // Only the 64-bit flag is looked at, so the other access bits do not change the read.
    const platform::RegistryView view =
        (access & kKeyWow64_64Key) != 0 ? platform::RegistryView::Native64 : platform::RegistryView::Default;
    platform::RegistryValue found;
    std::string problem;
    if (!platform::ReadRegistryValue(root, subKey, valueName, view, found, &problem))
    {
        // A failure that comes with no problem text passes without a log line.
        if (!problem.empty())
            kUpdateManagerLog.Log(Warning, "Cannot read the registry: ", InertText(problem));
        return false;
    }
    if (found.type != platform::RegistryValueType::String)
        return false;
    // Both limits include the terminator. 2047 ASCII characters pass, because (2047+1)*2 = 4096
    // and 2047+1 = 2048; 2048 characters do not.
    if ((Utf16Units(found.text) + 1) * 2 > kValueBufferBytes || found.text.size() + 1 > kNarrowBufferBytes)
        return false;
    // The narrow text ends at the first NUL, as a C string read from the buffer would.
    value = found.text.substr(0, found.text.find('\0'));
    return true;
}
}  // namespace Veltrix::UpdateManager
