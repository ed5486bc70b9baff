/*
 * Reads, writes and checks minisign Ed25519 public keys. A key line decodes to "Ed", an 8-byte id
 * and a 32-byte key, and ToBase64 builds the same layout back, so FileText output parses again
 * with FromFileText. Verifies checks a detached signature with libsodium over whatever message
 * bytes it is given.
 */
#include "download/MinisignPublicKey.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "download/MinisignError.h"
#include "download/MinisignText.h"
#include "download/SodiumReady.h"

namespace Veltrix::UpdateManager
{
std::optional<MinisignPublicKey> MinisignPublicKey::FromBase64(const std::string& line)
{
    std::vector<unsigned char> bytes;
    // The 42 bytes are 2 for "Ed", 8 for the id and 32 for the key; any other length or prefix
    // gives no key.
    if (!MinisignText::DecodeBase64(MinisignText::Trim(line), bytes) || bytes.size() != 42 ||
        bytes[0] != 'E' || bytes[1] != 'd')
        return std::nullopt;
    KeyId id;
    Key key;
    std::copy(bytes.begin() + 2, bytes.begin() + 10, id.begin());
    std::copy(bytes.begin() + 10, bytes.end(), key.begin());
    return MinisignPublicKey(id, key);
}

MinisignPublicKey MinisignPublicKey::FromFileText(const std::string& text)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        const std::string trimmed = MinisignText::Trim(line);
        if (trimmed.empty() || trimmed.rfind("untrusted comment:", 0) == 0)
            continue;
        // Only the first line that is not blank or a comment counts: if it is not a key, this
        // throws instead of trying later lines.
        if (auto parsed = FromBase64(trimmed))
            return *parsed;
        throw MinisignError("not a minisign public key");
    }
    throw MinisignError("no public key in the file");
}

std::string MinisignPublicKey::ToBase64() const
{
    std::vector<unsigned char> bytes{'E', 'd'};
    bytes.insert(bytes.end(), id.begin(), id.end());
    bytes.insert(bytes.end(), key.begin(), key.end());
    return MinisignText::EncodeBase64(bytes.data(), bytes.size());
}

std::string MinisignPublicKey::FileText() const
{
    return "untrusted comment: minisign public key " + IdText() + "\n" + ToBase64() + "\n";
}

std::string MinisignPublicKey::IdText(const KeyId& id)
{
    static const char* const digits = "0123456789ABCDEF";
    std::string text;
    // Bytes are read from last to first, so an id stored as 01 02 ... 08 prints as
    // 0807060504030201.
    for (auto byte = id.rbegin(); byte != id.rend(); ++byte)
    {
        text += digits[*byte >> 4];
        text += digits[*byte & 0x0F];
    }
    return text;
}

bool MinisignPublicKey::Verifies(const unsigned char* message, std::size_t size,
                                 const std::array<unsigned char, 64>& signature) const
{
    SodiumReady();
    // A nonzero result from libsodium means the signature does not match this key and message.
    return crypto_sign_verify_detached(signature.data(), message, size, key.data()) == 0;
}
}  // namespace Veltrix::UpdateManager
