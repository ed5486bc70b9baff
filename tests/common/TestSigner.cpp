/*
 * Wraps a freshly generated minisign secret key. The key texts come from its public half or from
 * its own unencrypted file form. Signatures are made over the BLAKE2b-512 digest of the content
 * (the prehashed form), with a fixed untrusted comment.
 */
#include "common/TestSigner.h"

#include "download/FileDigests.h"
#include "download/MinisignSignature.h"

using namespace Veltrix::UpdateManager;

namespace testcommon
{
TestSigner::TestSigner() : key(MinisignSecretKey::Generate()) {}

std::string TestSigner::PublicKeyLine() const
{
    return key.PublicKey().ToBase64();
}

std::string TestSigner::PublicKeyFile() const
{
    return key.PublicKey().FileText();
}

std::string TestSigner::SecretKeyFile() const
{
    return key.FileText("");
}

std::string TestSigner::KeyId() const
{
    return key.PublicKey().IdText();
}

std::string TestSigner::Sign(const std::string& content, const std::string& trustedComment) const
{
    FileDigests digests(FileDigests::Blake2b512);
    digests.Update(content.data(), content.size());
    digests.Finish();
    return MinisignSignature::Create(key, digests.Blake2b(), trustedComment, "test signature").Text();
}

std::string TestSigner::SignRelease(const std::string& content, const std::string& product,
                                    const std::string& version) const
{
    // The trusted comment holds a fixed timestamp and the file name setup.sh, so only product and
    // version differ between releases.
    return Sign(content, "timestamp:1700000000 file:setup.sh product:" + product + " version:" + version);
}
}  // namespace testcommon
