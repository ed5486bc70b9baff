/*
 * Maps catalogue names onto paths under the served root and reads descriptions from disk on each
 * call. Every path-building method passes its names through Checked, so a name IsSafeName rejects
 * raises std::invalid_argument instead of yielding a path. ReadDescription tries a channel's copy
 * first and falls back to the main one. ReadDescriptionFile turns away files that are missing,
 * oversized or not a JSON object.
 */
#include "Catalogue.h"

#include <Poco/JSON/Parser.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "SafeName.h"

namespace Veltrix::ResourcesServer
{
namespace
{
const std::string& Checked(const std::string& name)
{
    if (!IsSafeName(name))
        throw std::invalid_argument("not a usable catalogue name: " + name);
    return name;
}
}  // namespace

Catalogue::Catalogue(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path Catalogue::FilesFolder() const
{
    return root_ / "files";
}

std::filesystem::path Catalogue::FilePath(const std::string& name) const
{
    return FilesFolder() / Checked(name);
}

std::filesystem::path Catalogue::DescriptionPath(const std::string& channel, const std::string& type,
                                                 const std::string& platform, const std::string& key) const
{
    // An empty channel keeps the base at the root: ("", "soft", "win", "app") gives
    // ROOT/resources/soft/win/app.json, while channel "beta" puts channels/beta before resources.
    std::filesystem::path base = root_;
    if (!channel.empty())
        base = base / "channels" / Checked(channel);
    return base / "resources" / Checked(type) / Checked(platform) / (Checked(key) + ".json");
}

bool Catalogue::HasChannel(const std::string& channel) const
{
    std::error_code error;
    // The name is checked before it becomes a path segment, and the error_code overload makes a
    // filesystem failure read as false instead of throwing.
    return IsSafeName(channel) && std::filesystem::is_directory(root_ / "channels" / channel, error);
}

std::optional<std::string> Catalogue::ReadDescription(const std::string& channel, const std::string& type,
                                                      const std::string& platform,
                                                      const std::string& key) const
{
    // An unsafe or absent channel, or a channel lacking the key, falls through to the main
    // catalogue rather than throwing or answering nothing.
    if (!channel.empty() && HasChannel(channel))
    {
        if (auto text = ReadDescriptionFile(DescriptionPath(channel, type, platform, key)))
            return text;
    }
    return ReadDescriptionFile(DescriptionPath("", type, platform, key));
}

std::optional<std::string> Catalogue::ReadDescriptionFile(const std::filesystem::path& path) const
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    // Descriptions are a few hundred bytes; a huge one is a mistake, and holding it per request
    // would let a few requests exhaust the server's memory.
    constexpr std::uintmax_t kMaxDescriptionSize = 1024 * 1024;
    std::uintmax_t size = std::filesystem::file_size(path, error);
    // If the size cannot be read, the error is set and the limit is skipped; the read below still
    // decides.
    if (!error && size > kMaxDescriptionSize)
        throw std::runtime_error(path.string() + " is not a usable description: larger than 1 MiB");
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    try
    {
        Poco::JSON::Parser parser;
        // Only a top-level object passes; an array or a bare value parses but is refused. The text
        // is returned as stored, not re-serialized.
        if (parser.parse(text.str()).type() != typeid(Poco::JSON::Object::Ptr))
            throw std::runtime_error("not a JSON object");
    }
    catch (const Poco::Exception& e)
    {
        throw std::runtime_error(path.string() + " is not a usable description: " + e.displayText());
    }
    catch (const std::exception& e)
    {
        throw std::runtime_error(path.string() + " is not a usable description: " + e.what());
    }
    return text.str();
}
}  // namespace Veltrix::ResourcesServer
