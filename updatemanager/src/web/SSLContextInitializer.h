#pragma once

namespace Poco::Veltrix
{
/// Sets up, once per process, the default TLS client context of the TLS library's manager that
/// every HTTPS request uses: the system's trusted roots (OpenSSL's defaults, which honour
/// SSL_CERT_FILE), verification of the server's certificate and host name (loopback hosts
/// included), and the two handlers (empty private-key passphrase, rejection of every certificate
/// that fails verification).
/// Later instances only take a reference on the TLS library. Never throws; failures are logged
/// on "init". Free of TLS-library headers, so the update manager can derive from it anywhere.
class SSLContextInitializer
{
public:
    SSLContextInitializer();
    /// Releases the reference on the TLS library taken by the constructor.
    virtual ~SSLContextInitializer();

    SSLContextInitializer(const SSLContextInitializer&) = delete;
    SSLContextInitializer& operator=(const SSLContextInitializer&) = delete;
};
}  // namespace Poco::Veltrix
