/*
 * Loads a minisign secret key once and then signs release files with it. The key is decrypted with
 * a password file only when the key text says it is encrypted. Each signed file is read once,
 * giving both the BLAKE2b-512 digest that is signed and the SHA-256 that is reported. Errors from
 * the key library are rethrown as std::runtime_error carrying the key file's path.
 */
#include "ReleaseSigner.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "ReadTextFile.h"
#include "download/FileDigests.h"
#include "download/MinisignError.h"
#include "download/MinisignSecretKey.h"
#include "download/MinisignSignature.h"
#include "download/TrustedComment.h"

using namespace Veltrix::UpdateManager;

struct ReleaseSigner::Key
{
    MinisignSecretKey secret;
};

ReleaseSigner::ReleaseSigner(const std::string& secretKeyFile, const std::string& passwordFile)
{
    const std::string text = ReadTextFile(secretKeyFile);
    try
    {
        std::string password;
        // For an unencrypted key the password stays empty and passwordFile is never opened, even
        // when one was given.
        if (MinisignSecretKey::IsEncrypted(text))
        {
            if (passwordFile.empty())
                throw std::runtime_error("the secret key " + secretKeyFile +
                                         " is encrypted: give its password with --password-file");
            password = ReadPasswordFile(passwordFile);
        }
        key = std::make_unique<Key>(Key{MinisignSecretKey::FromFileText(text, password)});
    }
    catch (const MinisignError& e)
    {
        // Only MinisignError gets the key file prefix; the missing-password error and
        // ReadPasswordFile's errors are std::runtime_error and pass through unchanged.
        throw std::runtime_error(secretKeyFile + ": " + e.what());
    }
}

ReleaseSigner::~ReleaseSigner() = default;

ReleaseSigner::Signed ReleaseSigner::Sign(const std::string& file, const std::string& product,
                                          const std::string& version) const
{
    FileDigests digests(FileDigests::Sha256 | FileDigests::Blake2b512);
    if (!digests.ReadFile(file))
        throw std::runtime_error("cannot read " + file);
    // The comment holds the current time from std::time in seconds, and only the file's name, not
    // its folder.
    const std::string comment =
        TrustedComment::ForRelease(static_cast<long long>(std::time(nullptr)),
                                   std::filesystem::path(file).filename().string(), product, version);
    const MinisignSignature signature = MinisignSignature::Create(
        key->secret, digests.Blake2b(), comment, "signature from updater-cli secret key " + KeyIdText());
    return {signature.Text(), digests.Sha256Hex()};
}

std::string ReleaseSigner::KeyIdText() const
{
    return key->secret.PublicKey().IdText();
}
