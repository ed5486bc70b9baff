#pragma once

#include <memory>
#include <string>

/// Signs release files for `updater-cli publish` with a minisign secret key file.
class ReleaseSigner
{
public:
    /// Loads the secret key; `passwordFile` (its first line is the password) is needed only
    /// when the key is encrypted. Throws std::runtime_error saying what is wrong (unreadable
    /// file, malformed key, missing or wrong password).
    ReleaseSigner(const std::string& secretKeyFile, const std::string& passwordFile);
    ~ReleaseSigner();

    /// What signing one file produced.
    struct Signed
    {
        std::string signature;  ///< the whole minisign signature text
        std::string sha256;     ///< the file's SHA-256, from the same read
    };

    /// Signs `file` (read once) with the trusted comment "timestamp:T file:NAME product:P version:V".
    /// Throws std::runtime_error when the file cannot be read.
    Signed Sign(const std::string& file, const std::string& product, const std::string& version) const;

    /// The id of the signing key, as minisign prints it.
    std::string KeyIdText() const;

private:
    struct Key;
    std::unique_ptr<Key> key;
};
