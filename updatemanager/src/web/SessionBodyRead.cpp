#include "web/SessionBodyRead.h"

#include <Poco/Net/HTTPSession.h>

namespace Veltrix::UpdateManager
{
namespace
{
// HTTPSession::read (buffered bytes first, then the socket; overridden for TLS) is what the
// library's body streams call, but it is protected. A derived class may name it; the call
// through the member pointer keeps the virtual dispatch.
struct SessionAccess : Poco::Net::HTTPSession
{
    static int Read(Poco::Net::HTTPSession& session, char* buffer, std::streamsize length)
    {
        return (session.*(&SessionAccess::read))(buffer, length);
    }
};
}  // namespace

int ReadSessionBody(Poco::Net::HTTPSession& session, char* buffer, std::streamsize length)
{
    return SessionAccess::Read(session, buffer, length);
}
}  // namespace Veltrix::UpdateManager
