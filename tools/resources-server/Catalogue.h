#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace Veltrix::ResourcesServer
{
/// The folder a resources server serves, and the one place that knows its layout:
///
///   ROOT/files/NAME                                     installers, served as /files/NAME
///   ROOT/resources/TYPE/PLATFORM/KEY.json               the description of product KEY
///   ROOT/channels/CHANNEL/resources/TYPE/PLATFORM/KEY.json   the same, for one channel
///
/// The catalogue holds no state in memory: every lookup reads the disk, so a release that
/// `updater-cli publish` writes is served at once, by every server sharing the folder.
/// Every name passed in must satisfy IsSafeName; others raise std::invalid_argument.
class Catalogue
{
public:
    explicit Catalogue(std::filesystem::path root);

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path FilesFolder() const;
    std::filesystem::path FilePath(const std::string& name) const;

    /// Where the description of `key` lives; an empty `channel` means the main catalogue.
    std::filesystem::path DescriptionPath(const std::string& channel, const std::string& type,
                                          const std::string& platform, const std::string& key) const;

    /// True when `channel` is a safe name and ROOT/channels/CHANNEL is a folder.
    bool HasChannel(const std::string& channel) const;

    /// The stored description text of `key`: from the channel's sub-catalogue when `channel`
    /// names one and it holds the key, else from the main catalogue; nothing when neither
    /// holds it. Throws std::runtime_error when the stored file is not a JSON object.
    std::optional<std::string> ReadDescription(const std::string& channel, const std::string& type,
                                               const std::string& platform, const std::string& key) const;

private:
    std::optional<std::string> ReadDescriptionFile(const std::filesystem::path& path) const;

    std::filesystem::path root_;
};
}  // namespace Veltrix::ResourcesServer
