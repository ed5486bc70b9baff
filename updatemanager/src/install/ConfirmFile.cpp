#include "install/ConfirmFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>

#include "support/LogChannel.h"
#include "support/ParseDecimal.h"

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace Veltrix::UpdateManager
{
namespace
{
std::uint64_t SizeOnDisk(const fs::path& file)
{
    boost::system::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

fs::path ConfirmPathOf(const fs::path& file)
{
    return fs::path(file.string() + ".confirm");
}

void WriteConfirmFile(const fs::path& file, const std::string& checksum, const std::string& extension)
{
    pt::ptree tree;
    tree.put("size", std::to_string(SizeOnDisk(file)));
    tree.put("checksum", checksum);
    tree.put("extension", extension);
    pt::write_json(ConfirmPathOf(file).string(), tree);
}

bool VerifyConfirm(const std::string& filePath, const std::string& confirmPath)
{
    const std::uint64_t actual = SizeOnDisk(filePath);
    std::uint64_t stored = 0;

    std::ifstream in(confirmPath);
    if (!in)
    {
        kUpdateManagerLog.Log(Error, "Error reading confirm file ", confirmPath);
    }
    else
    {
        try
        {
            pt::ptree tree;
            pt::read_json(in, tree);
            // The property tree keeps JSON numbers and strings alike as text; anything but a
            // plain decimal size counts as no size.
            stored = ParseDecimal(tree.get<std::string>("size", "")).value_or(0);
        }
        catch (const pt::json_parser_error& e)
        {
            kUpdateManagerLog.Log(Error, "Error reading confirm file ", confirmPath, "(", e.what(), ")");
        }
    }
    in.close();

    if (actual != 0 && stored == actual)
        return true;

    try
    {
        fs::remove(confirmPath);
    }
    catch (const fs::filesystem_error& e)
    {
        kUpdateManagerLog.Log(Error, "Failed to remove ", confirmPath, "(", e.what(), ")");
    }
    return false;
}

std::string ConfirmedExtension(const fs::path& path)
{
    const std::string own = path.extension().string();
    std::ifstream in(ConfirmPathOf(path).string());
    if (!in)
        return own;
    try
    {
        pt::ptree tree;
        pt::read_json(in, tree);
        std::string confirmed = tree.get<std::string>("extension", "");
        return confirmed.empty() ? own : confirmed;
    }
    catch (const pt::json_parser_error&)
    {
        return own;
    }
}
}  // namespace Veltrix::UpdateManager
