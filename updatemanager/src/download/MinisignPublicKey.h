#pragma once

#include <array>
#include <optional>
#include <string>

namespace Veltrix::UpdateManager
{
/// An Ed25519 public key in minisign's format: the base64 of "Ed", an 8-byte key id and the
/// 32-byte key, found as the second line of a `minisign.pub` file.
class MinisignPublicKey
{
public:
    using KeyId = std::array<unsigned char, 8>;
    using Key = std::array<unsigned char, 32>;

    MinisignPublicKey(const KeyId& id, const Key& key) : id(id), key(key) {}

    /// The key of one base64 line (blanks around it ignored); none when the text is not the
    /// base64 of exactly 42 bytes starting with "Ed".
    static std::optional<MinisignPublicKey> FromBase64(const std::string& line);

    /// The key of a `minisign.pub` text: its first line that is neither empty nor an
    /// "untrusted comment:" line. Throws MinisignError when that line is not a key.
    static MinisignPublicKey FromFileText(const std::string& text);

    /// The base64 line.
    std::string ToBase64() const;
    /// A whole `minisign.pub` text: the comment line naming the key id, then the key line.
    std::string FileText() const;

    const KeyId& Id() const { return id; }
    /// The key id as minisign prints it: 16 upper-case hexadecimal digits, most significant
    /// byte first (the id is stored little-endian).
    std::string IdText() const { return IdText(id); }
    static std::string IdText(const KeyId& id);

    /// Whether `signature` is this key's Ed25519 signature of the `size` bytes at `message`.
    bool Verifies(const unsigned char* message, std::size_t size,
                  const std::array<unsigned char, 64>& signature) const;

private:
    KeyId id;
    Key key;
};
}  // namespace Veltrix::UpdateManager
