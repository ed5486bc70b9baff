#pragma once

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Timespan.h>

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>

#include "web/TransferAbort.h"

namespace Veltrix::UpdateManager
{
/// A client session (`Base`: HTTPClientSession or HTTPSClientSession) whose connections can be
/// ended from another thread through `abort`, and whose TLS handshake shares the connection
/// time-out with the TCP connect instead of getting the full time-out for every step.
///
/// The handshake is driven here, on a non-blocking socket in short waits, so that an abort
/// or the end of the time-out is noticed within a fraction of a second; the peer's certificate
/// is then checked as the library checks it after its own handshake. Through a proxy the
/// library does the tunnel and the handshake itself (the socket is published afterwards).
template <class Base>
class AbortableSession : public Base
{
public:
    template <class... Args>
    AbortableSession(TransferAbort& abort, std::chrono::milliseconds connectTimeout, Args&&... args)
        : Base(std::forward<Args>(args)...), abort(abort), connectTimeout(connectTimeout)
    {
    }
    ~AbortableSession() override { abort.Withdraw(); }

protected:
    void connect(const Poco::Net::SocketAddress& address) override
    {
        if (abort.Aborted())
            throw Poco::Net::ConnectionAbortedException("the transfer was stopped");
        const auto deadline = std::chrono::steady_clock::now() + connectTimeout;
        constexpr bool kSecure = std::is_base_of_v<Poco::Net::HTTPSClientSession, Base>;
        if constexpr (kSecure)
        {
            if (this->getProxyHost().empty())
                Poco::Net::SecureStreamSocket(this->socket()).setLazyHandshake(true);
        }
        Base::connect(address);
        if (!abort.Publish(this->socket().impl()->sockfd()))
            throw Poco::Net::ConnectionAbortedException("the transfer was stopped");
        if constexpr (kSecure)
        {
            Poco::Net::SecureStreamSocket secure(this->socket());
            if (secure.getLazyHandshake())
                Handshake(secure, deadline);
        }
    }

private:
    void Handshake(Poco::Net::SecureStreamSocket& secure, std::chrono::steady_clock::time_point deadline)
    {
        secure.setBlocking(false);
        for (;;)
        {
            const int rc = secure.completeHandshake();
            if (rc == 1)
                break;
            if (abort.Aborted())
                throw Poco::Net::ConnectionAbortedException("the transfer was stopped");
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                throw Poco::TimeoutException("the TLS handshake did not complete in time");
            const int mode = rc == Poco::Net::SecureStreamSocket::ERR_SSL_WANT_WRITE
                                 ? Poco::Net::Socket::SELECT_WRITE
                                 : Poco::Net::Socket::SELECT_READ;
            secure.poll(Poco::Timespan(std::min<long long>(left.count(), 100000)), mode);
        }
        secure.setBlocking(true);
        secure.verifyPeerCertificate();
    }

    TransferAbort& abort;
    std::chrono::milliseconds connectTimeout;
};
}  // namespace Veltrix::UpdateManager
