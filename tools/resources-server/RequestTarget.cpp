/*
 * Walks the path between "/" separators and decodes each raw piece on its own; Poco::URI::decode
 * throws on a broken escape, which becomes no result.
 */
#include "RequestTarget.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

namespace Veltrix::ResourcesServer
{
std::optional<std::vector<std::string>> DecodeTargetPath(const std::string& target)
{
    if (target.empty() || target.front() != '/')
        return std::nullopt;
    // The query or fragment is cut before splitting, so "/files/a?x=/y" gives "files", "a".
    std::string path = target.substr(0, target.find_first_of("?#"));
    std::vector<std::string> segments;
    std::size_t begin = 1;
    while (true)
    {
        std::size_t end = path.find('/', begin);
        // Empty pieces are kept: "/" yields one empty segment and "/a//b" yields "a", "", "b".
        std::string raw = path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        std::string decoded;
        try
        {
            Poco::URI::decode(raw, decoded);
        }
        catch (const Poco::Exception&)
        {
            return std::nullopt;
        }
        segments.push_back(decoded);
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    return segments;
}
}  // namespace Veltrix::ResourcesServer
