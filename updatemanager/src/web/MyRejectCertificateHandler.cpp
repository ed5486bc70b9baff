/*
 * Logs a server certificate that failed verification and then refuses it. Rfc1123 formats the
 * certificate's validity dates and the current time for that single log line.
 */
#include "web/MyRejectCertificateHandler.h"

#include <Poco/DateTime.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Net/VerificationErrorArgs.h>

#include "support/LogChannel.h"

namespace Poco::Veltrix
{
namespace
{
std::string Rfc1123(const Poco::DateTime& time)
{
    // Weekday, day, month name, year, time and zone, for example "Sat, 01 Jan 2005 12:00:00 GMT".
    return Poco::DateTimeFormatter::format(time, "%w, %d %b %Y %H:%M:%S %Z");
}
}  // namespace

MyRejectCertificateHandler::MyRejectCertificateHandler(bool handleErrorsOnServerSide)
    : Poco::Net::InvalidCertificateHandler(handleErrorsOnServerSide)
{
}

void MyRejectCertificateHandler::onInvalidCertificate(const void*,
                                                      Poco::Net::VerificationErrorArgs& errorCert)
{
    // Reading the certificate's fields costs more than the gate: only for a line that is written.
    kWebLog.Log(Error,
                [&](std::ostream& s)
                {
                    const Poco::Net::X509Certificate& certificate = errorCert.certificate();
                    // Printing the current time beside the validity range shows whether a local
                    // clock outside that range explains a "not yet valid" or "expired" rejection.
                    s << "Certificate rejected: " << errorCert.errorMessage()
                      << "; error number: " << errorCert.errorNumber()
                      << "; depth: " << errorCert.errorDepth() << "; issuer: " << certificate.issuerName()
                      << "; subject: " << certificate.subjectName()
                      << "; common name: " << certificate.commonName()
                      << "; valid from: " << Rfc1123(certificate.validFrom())
                      << "; valid until: " << Rfc1123(certificate.expiresOn())
                      << "; now: " << Rfc1123(Poco::DateTime());
                });
    // Leaving the error unignored makes the verification, and with it the handshake, fail,
    // whatever was logged above.
    errorCert.setIgnoreError(false);
}
}  // namespace Poco::Veltrix
