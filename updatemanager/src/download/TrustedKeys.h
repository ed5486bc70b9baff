#pragma once

#include <string>
#include <vector>

#include "download/MinisignPublicKey.h"
#include "support/CSingleton.h"

namespace Veltrix::UpdateManager
{
/// The release-signing keys this program trusts, read once on first use: the keys compiled
/// in (UPDATER_TRUSTED_KEYS), then the file `trusted-keys.pub` in the folder of the running
/// program. Any of them may sign a release, which is how a key is rotated. With no key at
/// all, downloads are not signature-checked and one Warning line says so.
class TrustedKeys : public CSingleton<TrustedKeys>
{
    friend class CSingleton<TrustedKeys>;

public:
    /// The name of the file read beside the running program.
    static constexpr const char* kFileName = "trusted-keys.pub";

    const std::vector<MinisignPublicKey>& Keys() const { return keys; }

    /// The keys of a trusted-keys text: one base64 public key per line; empty lines and lines
    /// starting with "#" or "untrusted comment:" are ignored, so `minisign.pub` files can simply
    /// be concatenated. A malformed line is skipped with an Error line naming `source` and the
    /// line number.
    static std::vector<MinisignPublicKey> Parse(const std::string& text, const std::string& source);

    /// Replaces the keys for the rest of the process (for tests and embedders that read
    /// their keys elsewhere); call it before any download starts.
    void Replace(std::vector<MinisignPublicKey> replacement) { keys = std::move(replacement); }

private:
    TrustedKeys();

    std::vector<MinisignPublicKey> keys;
};
}  // namespace Veltrix::UpdateManager
