#pragma once

#include <string>

#include "download/MinisignSecretKey.h"

namespace testcommon
{
/// A fresh release-signing key for one test, and signatures made with it as a release tool
/// would make them (prehashed, minisign's format).
class TestSigner
{
public:
    TestSigner();

    /// The public key's base64 line, as a trusted-keys file lists it.
    std::string PublicKeyLine() const;
    /// A whole `minisign.pub` text.
    std::string PublicKeyFile() const;
    /// An unencrypted secret key file text.
    std::string SecretKeyFile() const;
    /// The key id as minisign prints it.
    std::string KeyId() const;

    /// The signature text of `content` with `trustedComment`.
    std::string Sign(const std::string& content, const std::string& trustedComment) const;
    /// The signature text of `content` for the release `product` `version`.
    std::string SignRelease(const std::string& content, const std::string& product,
                            const std::string& version) const;

private:
    Veltrix::UpdateManager::MinisignSecretKey key;
};
}  // namespace testcommon
