#pragma once

#include <ios>

namespace Poco::Net
{
class HTTPSession;
}

namespace Veltrix::UpdateManager
{
/// Reads up to `length` bytes of the response body in progress straight from `session`, in the
/// caller's block size: first the bytes the session buffered along with the response head, then
/// one receive from its socket (plain or TLS). The library's own body streams read 4 KiB at a
/// time, which costs a system call per 4 KiB of a large file.
///
/// The caller does the framing (stops at the announced length) and must not read the same body
/// through the session's response stream as well. Answers 0 when the peer has closed the
/// connection; a time-out or a broken connection throws Poco::Exception, as the session does.
int ReadSessionBody(Poco::Net::HTTPSession& session, char* buffer, std::streamsize length);
}  // namespace Veltrix::UpdateManager
