#include "install/ConfirmFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <limits>
#include <sstream>

#include "ReadJson.h"
#include "support/CLog.h"

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace Veltrix::UpdateManager
{
namespace
{
const char* const kChannel = "update_manager";

std::uint64_t SizeOnDisk(const fs::path& file)
{
    boost::system::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

// A decimal integer and nothing else; 0 otherwise (the property tree keeps JSON numbers and
// strings alike as text).
std::uint64_t ParseSize(const std::string& text)
{
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return 0;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return 0;
        value = value * 10 + digit;
    }
    return value;
}

void LogLine(int level, const std::string& text)
{
    CLog* log = CLog::Instance();
    if (log->ShouldLog(level, kChannel))
    {
        std::ostringstream s;
        s << text;
        log->Write(level, s, kChannel);
    }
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
        LogLine(Error, "Error reading confirm file " + confirmPath);
    }
    else
    {
        try
        {
            pt::ptree tree;
            ReadJson(in, tree);
            stored = ParseSize(tree.get<std::string>("size", ""));
        }
        catch (const pt::json_parser_error& e)
        {
            LogLine(Error, "Error reading confirm file " + confirmPath + "(" + e.what() + ")");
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
        LogLine(Error, "Failed to remove " + confirmPath + "(" + e.what() + ")");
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
        ReadJson(in, tree);
        std::string confirmed = tree.get<std::string>("extension", "");
        return confirmed.empty() ? own : confirmed;
    }
    catch (const pt::json_parser_error&)
    {
        return own;
    }
}
}  // namespace Veltrix::UpdateManager
