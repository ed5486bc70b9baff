#include "scanner/JsonVersionFinder.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "support/LogChannel.h"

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
    try
    {
        boost::property_tree::ptree tree;
        boost::property_tree::read_json(path.string(), tree);
        version = tree.get_child("version").data();
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        kUpdateManagerLog.Log(Warning, "Bad json syntax in file '", path.string(), "': ", e.what());
        return false;
    }
    if (version.empty())
        return false;
    kUpdateManagerLog.Log(Debug, "JsonVersion: Found version ", version, " for item ", path.string());
    return true;
}
}  // namespace Veltrix::UpdateManager
