#pragma once

#include <future>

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
    enum class Start
    {
        /// The constructor returns once the context is set up.
        Now,
        /// The constructor returns at once and the set-up runs on a thread of its own (reading the
        /// trusted roots takes longer than a plain request): whoever needs the context, as every
        /// HTTPS session does through an instance constructed with Now, waits for it.
        InBackground,
    };

    explicit SSLContextInitializer(Start start = Start::Now);
    /// Waits for a set-up started in the background, then releases the reference on the TLS
    /// library taken by the constructor.
    virtual ~SSLContextInitializer();

    SSLContextInitializer(const SSLContextInitializer&) = delete;
    SSLContextInitializer& operator=(const SSLContextInitializer&) = delete;

private:
    std::future<void> background;
};
}  // namespace Poco::Veltrix
