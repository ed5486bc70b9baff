/*
 * Reads the umask from the "Umask:" line of /proc/self/status rather than by calling umask().
 */
#include "platform/FileCreationMask.h"

#include <fstream>
#include <string>

namespace platform
{
std::uint32_t FileCreationMask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
        {
            try
            {
                // The value is octal: "Umask:\t0022" gives 022. stoul skips the tab, and the mask
                // keeps the nine permission bits.
                return static_cast<std::uint32_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
            }
            catch (const std::exception&)
            {
                // An unparsable value stops the search and falls back to 022.
                break;
            }
        }
    return 022;
}
}  // namespace platform
