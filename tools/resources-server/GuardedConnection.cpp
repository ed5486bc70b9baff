/*
 * Runs Poco's connection while HeadDeadlines watches its socket, ending the watch on normal return
 * and on exception.
 */
#include "GuardedConnection.h"

namespace Veltrix::ResourcesServer
{
void GuardedConnection::run()
{
    deadlines_.Begin(socket().impl()->sockfd());
    try
    {
        HTTPServerConnection::run();
    }
    catch (...)
    {
        deadlines_.End();
        throw;
    }
    deadlines_.End();
}
}  // namespace Veltrix::ResourcesServer
