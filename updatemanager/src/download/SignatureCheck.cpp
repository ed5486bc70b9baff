/*
 * Turns a signature text and a file's prehash into an accept-or-reason answer. Refusal parses the
 * text and picks the trusted key whose id it names. It verifies the signature against the prehash
 * or, for the legacy form, against the whole file read into memory. When the check is bound to a
 * release, it then compares the trusted comment's product and version. Parse errors become a
 * "malformed signature" reason instead of leaving the method.
 */
#include "download/SignatureCheck.h"

#include <algorithm>
#include <boost/filesystem/fstream.hpp>
#include <iterator>

#include "download/MinisignError.h"
#include "download/MinisignSignature.h"
#include "download/TrustedComment.h"

namespace Veltrix::UpdateManager
{
namespace
{
// Returns false when the file cannot be opened or a read fails; the whole content is held in
// memory.
bool ReadWhole(const boost::filesystem::path& file, std::vector<unsigned char>& bytes)
{
    boost::filesystem::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}  // namespace

std::string SignatureCheck::Refusal(const std::string& signatureText,
                                    const std::array<unsigned char, 64>& prehash,
                                    const boost::filesystem::path& file) const
{
    // Checked before parsing so that an absent or blank signature gets its own reason rather than
    // a parse error.
    if (signatureText.find_first_not_of(" \t\r\n") == std::string::npos)
        return "no signature";
    try
    {
        const MinisignSignature signature = MinisignSignature::Parse(signatureText);
        // The first trusted key with the signature's id is used.
        const auto key =
            std::find_if(trustedKeys.begin(), trustedKeys.end(),
                         [&](const MinisignPublicKey& k) { return k.Id() == signature.KeyId(); });
        if (key == trustedKeys.end())
            return "unknown key id " + MinisignPublicKey::IdText(signature.KeyId());

        bool verified = false;
        if (signature.Prehashed())
        {
            verified = signature.VerifiedBy(*key, prehash.data(), prehash.size());
        }
        else
        {
            // The legacy format signs the content itself, which Ed25519 cannot take piecewise.
            std::vector<unsigned char> content;
            verified = ReadWhole(file, content) && signature.VerifiedBy(*key, content.data(), content.size());
        }
        if (!verified)
            return "bad signature";
        if (!bound)
            return std::string();

        const TrustedComment comment(signature.TrustedComment());
        // A missing or repeated word reads as empty, and empty values are refused even when the
        // expected product or version is empty too.
        const std::string signedProduct = comment.Value("product").value_or("");
        const std::string signedVersion = comment.Value("version").value_or("");
        if (signedProduct.empty() || signedVersion.empty() || signedProduct != product ||
            signedVersion != version)
            return "signed for product " + signedProduct + " version " + signedVersion;
        return std::string();
    }
    catch (const MinisignError& e)
    {
        // Only MinisignError is turned into a reason; any other exception leaves this method.
        return std::string("malformed signature: ") + e.what();
    }
}
}  // namespace Veltrix::UpdateManager
