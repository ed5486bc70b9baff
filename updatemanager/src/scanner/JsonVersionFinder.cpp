#include "scanner/JsonVersionFinder.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "platform/RegularFile.h"
#include "support/BoundedJson.h"
#include "support/CLog.h"
#include "support/InertText.h"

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
    CLog* log = CLog::Instance();
    std::string problem;
    const std::optional<std::string> text =
        platform::RegularFile::ReadAll(path, kMaxVersionFileSize, problem);
    if (!text)
    {
        if (log->ShouldLog(Warning, "update_manager"))
        {
            std::ostringstream s;
            s << "Cannot read version file: " << InertText(problem);
            log->Write(Warning, s, "update_manager");
        }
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
        if (log->ShouldLog(Warning, "update_manager"))
        {
            std::ostringstream s;
            s << "Bad json syntax in file '" << path.string() << "': " << InertText(e.what());
            log->Write(Warning, s, "update_manager");
        }
        return false;
    }
    if (version.empty())
        return false;
    if (log->ShouldLog(Debug, "update_manager"))
    {
        std::ostringstream s;
        s << "JsonVersion: Found version " << InertText(version) << " for item " << path.string();
        log->Write(Debug, s, "update_manager");
    }
    return true;
}
}  // namespace Veltrix::UpdateManager
