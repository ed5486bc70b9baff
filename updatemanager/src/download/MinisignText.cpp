/*
 * Base64 and blank-trimming helpers built on libsodium's original, padded base64 variant;
 * SodiumReady() runs before each libsodium call.
 */
#include "download/MinisignText.h"

#include <sodium.h>

#include "download/SodiumReady.h"

namespace Veltrix::UpdateManager
{
std::string MinisignText::EncodeBase64(const unsigned char* bytes, std::size_t size)
{
    SodiumReady();
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    // sodium_base64_encoded_len counts a terminating zero, which sodium_bin2base64 writes and the
    // resize below drops.
    std::string text(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, variant);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

bool MinisignText::DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes)
{
    SodiumReady();
    // An upper bound on the decoded size: each 4 characters give at most 3 bytes, plus 3 spare;
    // e.g. 100 characters get a 78-byte buffer, which the 74 bytes of a signature line fit.
    bytes.assign(text.size() / 4 * 3 + 3, 0);
    std::size_t size = 0;
    // No end pointer: the whole text must be base64, trailing rubbish included.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return false;
    bytes.resize(size);
    return true;
}

std::string MinisignText::Trim(const std::string& text)
{
    const char* const blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    // An empty or all-blank text has no first non-blank character, so it trims to the empty
    // string.
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}
}  // namespace Veltrix::UpdateManager
