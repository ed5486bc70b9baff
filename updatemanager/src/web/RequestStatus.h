#pragma once

namespace Veltrix::UpdateManager
{
/// Result code of the last WebRequest. The value 2 is not used.
enum class RequestStatus : int
{
    Pending = 0,   ///< a request has started; its body has not been read to the end
    Complete = 1,  ///< the body was read to its end
    Failed = 3,  ///< not a success answer, an unusable header, or a body that broke off with nothing missing
    Interrupted = 4,  ///< the body broke off before the announced number of bytes arrived
    ConnectionFailed =
        5,  ///< no usable response: connect, TLS, send or head failed, or the request was refused
};
}  // namespace Veltrix::UpdateManager
