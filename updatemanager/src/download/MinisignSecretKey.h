#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "download/MinisignPublicKey.h"

namespace Veltrix::UpdateManager
{
/// An Ed25519 secret key in minisign's format, the second line of its secret key file: the
/// base64 of "Ed", the key-derivation algorithm ("Sc" for scrypt, two zero bytes for none),
/// "B2", a 32-byte salt, the scrypt operations and memory limits (8 bytes each, little-endian),
/// then the key id (8), the secret key (64) and a BLAKE2b-256 checksum of "Ed" || key id ||
/// secret key (32). With scrypt, those last 104 bytes are XORed with as many bytes derived from
/// the password. The key material is wiped when the object goes.
class MinisignSecretKey
{
public:
    /// A fresh key pair with a random key id.
    static MinisignSecretKey Generate();

    /// Reads a secret key file's text. `password` is used only when the key is encrypted.
    /// Throws MinisignError for a malformed key, an unknown algorithm, or a checksum that does
    /// not match (for an encrypted key: most likely a wrong password).
    static MinisignSecretKey FromFileText(const std::string& text, const std::string& password);

    /// Whether the key in this secret key file text is encrypted (needs a password).
    static bool IsEncrypted(const std::string& text);

    MinisignSecretKey(const MinisignSecretKey& other) = default;
    MinisignSecretKey& operator=(const MinisignSecretKey& other) = default;
    ~MinisignSecretKey();

    /// A whole secret key file text; encrypted with scrypt (at minisign's own limits) when
    /// `password` is not empty, unencrypted otherwise.
    std::string FileText(const std::string& password) const;

    /// The public half.
    MinisignPublicKey PublicKey() const;

    /// The Ed25519 signature of the `size` bytes at `message`.
    std::array<unsigned char, 64> Sign(const unsigned char* message, std::size_t size) const;

private:
    MinisignSecretKey() = default;
    std::array<unsigned char, 32> Checksum() const;

    MinisignPublicKey::KeyId id{};
    std::array<unsigned char, 64> secret{};  // seed followed by the public key, as libsodium keeps it
};
}  // namespace Veltrix::UpdateManager
