#include "scanner/JsonVersionFinder.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "platform/RegularFile.h"
#include "support/BoundedJson.h"
#include "support/InertText.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
namespace
{
// A version file holds one small object; anything this large is not one.
constexpr std::uint64_t kMaxVersionFileSize = 1024 * 1024;
}  // namespace

bool JsonVersionFinder::Find(std::string& version, bool& exists)
{
    std::error_code error;
    exists = std::filesystem::exists(path, error);
    if (error)
    {
        exists = false;
        return false;
    }
    if (!exists)
        return false;
    std::string problem;
    const std::optional<std::string> text =
        platform::RegularFile::ReadAll(path, kMaxVersionFileSize, problem);
    if (!text)
    {
        // Unreadable (a folder, a FIFO, a device) is the described "bad JSON" case: exists, no version.
        kUpdateManagerLog.Log(Warning, "Bad json syntax in file '", path.string(), "': ", InertText(problem));
        return false;
    }
    try
    {
        boost::property_tree::ptree tree;
        ReadBoundedJson(*text, tree, path.string());
        version = tree.get_child("version").data();
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        kUpdateManagerLog.Log(Warning, "Bad json syntax in file '", path.string(),
                              "': ", InertText(e.what()));
        return false;
    }
    if (version.empty())
        return false;
    kUpdateManagerLog.Log(Debug, "JsonVersion: Found version ", InertText(version), " for item ",
                          path.string());
    return true;
}
}  // namespace Veltrix::UpdateManager
