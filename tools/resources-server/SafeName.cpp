/*
 * Checks in order of cost: length and leading dot, then any "..", then each byte; bytes from 0x80
 * up pass, so UTF-8 names are allowed.
 */
#include "SafeName.h"

namespace Veltrix::ResourcesServer
{
bool IsSafeName(const std::string& name)
{
    if (name.empty() || name.size() > 255 || name.front() == '.')
        return false;
    if (name.find("..") != std::string::npos)
        return false;
    for (unsigned char c : name)
    {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
            return false;
    }
    return true;
}
}  // namespace Veltrix::ResourcesServer
