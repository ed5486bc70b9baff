// Signature and public-key texts, as a product description and trusted-keys.pub carry them.
// Parsing never throws anything but MinisignError, what parses survives a round trip through its
// own text, and no text is accepted as a signature by a key that did not make it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "download/MinisignError.h"
#include "download/MinisignPublicKey.h"
#include "download/MinisignSecretKey.h"
#include "download/MinisignSignature.h"
#include "download/SignatureCheck.h"
#include "download/TrustedComment.h"
#include "download/TrustedKeys.h"

namespace UM = Veltrix::UpdateManager;

namespace
{
// Parsing may refuse a text only with MinisignError; any other exception is a fault.
template <typename Parse>
void RefusedOnlyWithMinisignError(Parse parse)
{
    try
    {
        parse();
    }
    catch (const UM::MinisignError&)
    {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const UM::MinisignPublicKey trusted = UM::MinisignSecretKey::Generate().PublicKey();
    const std::string text(reinterpret_cast<const char*>(data), size);

    FUZZ_NO_THROW({
        if (const auto key = UM::MinisignPublicKey::FromBase64(text))
        {
            const auto again = UM::MinisignPublicKey::FromBase64(key->ToBase64());
            FUZZ_CHECK(again && again->Id() == key->Id() && again->ToBase64() == key->ToBase64(),
                       "a public key does not survive its own text");
        }
        for (const UM::MinisignPublicKey& key : UM::TrustedKeys::Parse(text, "fuzz"))
            FUZZ_CHECK(UM::MinisignPublicKey::FromBase64(key.ToBase64()).has_value(),
                       "a trusted key line gave a key that does not survive its own text");
        RefusedOnlyWithMinisignError([&] { UM::MinisignPublicKey::FromFileText(text); });

        RefusedOnlyWithMinisignError(
            [&]
            {
                const UM::MinisignSignature signature = UM::MinisignSignature::Parse(text);
                const UM::MinisignSignature again = UM::MinisignSignature::Parse(signature.Text());
                FUZZ_CHECK(again.KeyId() == signature.KeyId() &&
                               again.TrustedComment() == signature.TrustedComment() &&
                               again.Prehashed() == signature.Prehashed() && again.Text() == signature.Text(),
                           "a signature does not survive its own text");
                (void)UM::TrustedComment(signature.TrustedComment()).Value("product");
            });

        // Without the secret key no text can pass, whatever it claims.
        const std::array<unsigned char, 64> prehash{};
        const std::string refusal = UM::SignatureCheck({trusted}, "app", "1.0")
                                        .Refusal(text, prehash, "/nonexistent/fuzz-signed-file");
        FUZZ_CHECK(!refusal.empty(), "a signature nobody made was accepted");
    });
    return 0;
}
