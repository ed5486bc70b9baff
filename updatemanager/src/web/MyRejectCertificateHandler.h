#pragma once

#include <Poco/Net/InvalidCertificateHandler.h>

namespace Poco::Veltrix
{
/// Logs every server certificate that failed verification (one Error line on "web": the error,
/// the certificate's names and validity, the current time) and rejects it, so the handshake fails.
class MyRejectCertificateHandler : public Poco::Net::InvalidCertificateHandler
{
public:
    explicit MyRejectCertificateHandler(bool handleErrorsOnServerSide);
    void onInvalidCertificate(const void* sender, Poco::Net::VerificationErrorArgs& errorCert) override;
};
}  // namespace Poco::Veltrix
