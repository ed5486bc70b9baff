#pragma once

#include <array>
#include <string>

#include "download/MinisignPublicKey.h"

namespace Veltrix::UpdateManager
{
class MinisignSecretKey;

/// The whole text of a minisign signature file (`.minisig`), four lines: "untrusted comment:
/// ...", the base64 of the algorithm ("ED": the signed message is the BLAKE2b-512 of the file;
/// the legacy "Ed": the file itself), the 8-byte key id and the 64-byte signature, then
/// "trusted comment: ...", then the base64 of the global signature, which signs the signature
/// bytes followed by the trusted comment's text.
class MinisignSignature
{
public:
    /// Reads a signature text (line ends "\n" or "\r\n"; empty lines after the fourth are
    /// allowed). Throws MinisignError saying what is malformed.
    static MinisignSignature Parse(const std::string& text);

    /// Signs the BLAKE2b-512 `prehash` of a file with `key` ("ED").
    static MinisignSignature Create(const MinisignSecretKey& key,
                                    const std::array<unsigned char, 64>& prehash,
                                    const std::string& trustedComment, const std::string& untrustedComment);

    /// The signature file text, each line ended by "\n".
    std::string Text() const;

    /// True for "ED" (the message is the file's BLAKE2b-512), false for the legacy "Ed".
    bool Prehashed() const { return prehashed; }
    const MinisignPublicKey::KeyId& KeyId() const { return keyId; }
    /// The trusted comment without its "trusted comment: " prefix.
    const std::string& TrustedComment() const { return trustedComment; }

    /// Whether `key` made both signatures: the one of `message` (the prehash or the file's
    /// bytes, as Prehashed() says) and the global one over the trusted comment.
    bool VerifiedBy(const MinisignPublicKey& key, const unsigned char* message, std::size_t size) const;

private:
    MinisignSignature() = default;

    bool prehashed = true;
    MinisignPublicKey::KeyId keyId{};
    std::array<unsigned char, 64> signature{};
    std::string untrustedComment;
    std::string trustedComment;
    std::array<unsigned char, 64> globalSignature{};
};
}  // namespace Veltrix::UpdateManager
