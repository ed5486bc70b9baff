#pragma once

#include <optional>
#include <string>

namespace Veltrix::UpdateManager
{
/// A signature's trusted comment read as `name:value` words separated by blanks or tabs, e.g.
/// "timestamp:1700000000 file:setup.sh product:APP version:1.2". Words without a colon are
/// ignored.
class TrustedComment
{
public:
    explicit TrustedComment(std::string text) : text(std::move(text)) {}

    /// The value of the word named `name`; none when no word has that name, or when several do
    /// (a comment naming two products binds to neither).
    std::optional<std::string> Value(const std::string& name) const;

    /// The comment that binds a file to a release, as `updater-cli publish` writes it.
    static std::string ForRelease(long long timestamp, const std::string& file, const std::string& product,
                                  const std::string& version);

private:
    std::string text;
};
}  // namespace Veltrix::UpdateManager
