#include "platform/ModulePath.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace platform
{
bool ModulePath(std::string& out, int& error)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0)
    {
        error = errno;
        return false;
    }
    if (static_cast<size_t>(length) == sizeof buffer)
    {
        // readlink truncates silently; a cut path would name another file.
        error = ENAMETOOLONG;
        return false;
    }
    out.assign(buffer, static_cast<size_t>(length));
    error = 0;
    return true;
}
}  // namespace platform
