#pragma once

#include <array>
#include <boost/filesystem/path.hpp>
#include <string>
#include <vector>

#include "download/MinisignPublicKey.h"

namespace Veltrix::UpdateManager
{
/// Decides whether a file is what a trusted key signed for one release: the signature text
/// must parse, name a trusted key id, verify (file and trusted comment), and its trusted
/// comment must contain `product:PRODUCT` and `version:VERSION` for the release offered, so
/// that an older signed file cannot be replayed as a newer release.
class SignatureCheck
{
public:
    /// Checks the signature and that it names `product` and `version`.
    SignatureCheck(std::vector<MinisignPublicKey> trustedKeys, std::string product, std::string version)
        : trustedKeys(std::move(trustedKeys)),
          product(std::move(product)),
          version(std::move(version)),
          bound(true)
    {
    }
    /// Checks the signature only, whatever release its trusted comment names.
    explicit SignatureCheck(std::vector<MinisignPublicKey> trustedKeys) : trustedKeys(std::move(trustedKeys))
    {
    }

    /// The empty text when the file is accepted, otherwise why not: "no signature",
    /// "malformed signature: ...", "unknown key id ID", "bad signature", or "signed for product
    /// P version V". `prehash` is the file's BLAKE2b-512; `file` is read again only for a
    /// legacy (not prehashed) signature, which signs the whole content.
    std::string Refusal(const std::string& signatureText, const std::array<unsigned char, 64>& prehash,
                        const boost::filesystem::path& file) const;

private:
    std::vector<MinisignPublicKey> trustedKeys;
    std::string product;
    std::string version;
    bool bound = false;
};
}  // namespace Veltrix::UpdateManager
