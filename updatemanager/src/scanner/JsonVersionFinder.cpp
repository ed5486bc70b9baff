#include "scanner/JsonVersionFinder.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "ReadJson.h"
#include "support/CLog.h"

namespace Veltrix::UpdateManager
{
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
    try
    {
        boost::property_tree::ptree tree;
        ReadJsonFile(path.string(), tree);
        version = tree.get_child("version").data();
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        if (log->ShouldLog(Warning, "update_manager"))
        {
            std::ostringstream s;
            s << "Bad json syntax in file '" << path.string() << "': " << e.what();
            log->Write(Warning, s, "update_manager");
        }
        return false;
    }
    if (version.empty())
        return false;
    if (log->ShouldLog(Debug, "update_manager"))
    {
        std::ostringstream s;
        s << "JsonVersion: Found version " << version << " for item " << path.string();
        log->Write(Debug, s, "update_manager");
    }
    return true;
}
}  // namespace Veltrix::UpdateManager
