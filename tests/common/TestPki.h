#pragma once

#include <string>

namespace testcommon
{
/// Certificate and private key files (PEM) for a TLS test server.
struct TlsIdentity
{
    std::string certFile;
    std::string keyFile;
};

/// A throwaway certificate authority and server certificates, made with the `openssl` tool once per
/// test process in a temporary folder. Get() also points SSL_CERT_FILE at the CA, so TLS clients that
/// load the default trusted roots trust it (and nothing else): call it before the first
/// SSLContextInitializer (or UpdateManager) of the process is constructed. Child processes inherit it.
class TestPki
{
public:
    enum class Kind
    {
        Valid,       ///< signed by the CA, for localhost, 127.0.0.1 and ::1
        Expired,     ///< signed by the CA, for the same names, valid 2020-01-01 .. 2021-01-01 only
        SelfSigned,  ///< same names, signed by itself
        OtherHost,   ///< signed by the CA, for another address only (10.99.0.1)
    };

    /// The process-wide instance; the first call creates the files (throws std::runtime_error on failure).
    static TestPki& Get();

    /// The CA certificate file (what SSL_CERT_FILE names).
    const std::string& CaFile() const { return caFile; }
    TlsIdentity Identity(Kind kind) const;

private:
    TestPki();
    std::string folder;
    std::string caFile;
};
}  // namespace testcommon
