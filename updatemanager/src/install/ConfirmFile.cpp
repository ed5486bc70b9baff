/*
 * Records and checks a JSON sidecar beside a downloaded file. WriteConfirmFile stores the file's
 * current size, a checksum and an extension under the name ConfirmPathOf gives. VerifyConfirm
 * compares the stored size with the size on disk and deletes a sidecar that differs or cannot be
 * read. ConfirmedExtension prefers the sidecar's extension to the file name's own. Every sidecar
 * read is capped at kMaxConfirmSize bytes.
 */
#include "install/ConfirmFile.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>

#include "platform/RegularFile.h"
#include "support/BoundedJson.h"
#include "support/InertText.h"
#include "support/LogChannel.h"
#include "support/ParseDecimal.h"

namespace fs = boost::filesystem;
namespace pt = boost::property_tree;

namespace Veltrix::UpdateManager
{
namespace
{
// A confirm file holds three short fields.
constexpr std::uint64_t kMaxConfirmSize = 64 * 1024;

std::uint64_t SizeOnDisk(const fs::path& file)
{
    boost::system::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    // Any error, such as a missing file, yields 0, which VerifyConfirm never accepts as a match.
    return ec ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

fs::path ConfirmPathOf(const fs::path& file)
{
    // No file, no confirm file: never ".confirm" in the current folder.
    if (file.empty())
        return fs::path();
    return fs::path(file.string() + ".confirm");
}

void WriteConfirmFile(const fs::path& file, const std::string& checksum, const std::string& extension)
{
    pt::ptree tree;
    // The size is taken at write time, so a file that grows or shrinks afterwards fails
    // verification.
    tree.put("size", std::to_string(SizeOnDisk(file)));
    tree.put("checksum", checksum);
    tree.put("extension", extension);
    pt::write_json(ConfirmPathOf(file).string(), tree);
}

bool VerifyConfirm(const std::string& filePath, const std::string& confirmPath)
{
    const std::uint64_t actual = SizeOnDisk(filePath);
    std::uint64_t stored = 0;

    std::string problem;
    boost::system::error_code missing;
    const std::optional<std::string> text =
        platform::RegularFile::ReadAll(confirmPath, kMaxConfirmSize, problem);
    if (!text)
    {
        // The parenthesised reason is added only when the confirm file exists; a missing one logs
        // just its path.
        kUpdateManagerLog.Log(Error, "Error reading confirm file ", confirmPath,
                              fs::exists(confirmPath, missing) ? "(" + InertText(problem) + ")" : "");
    }
    else
    {
        try
        {
            pt::ptree tree;
            ReadBoundedJson(*text, tree);
            // The property tree keeps JSON numbers and strings alike as text; anything but a
            // plain decimal size counts as no size.
            stored = ParseDecimal(tree.get<std::string>("size", "")).value_or(0);
        }
        catch (const pt::json_parser_error& e)
        {
            kUpdateManagerLog.Log(Error, "Error reading confirm file ", confirmPath, "(", InertText(e.what()),
                                  ")");
        }
    }

    // Stored stays 0 after a read or parse failure. A zero on both sides is rejected too: an
    // absent file (actual 0) against a stored "0" returns false.
    if (actual != 0 && stored == actual)
        return true;

    try
    {
        // Removing a path that does not exist returns false rather than throwing, so an absent
        // confirm file just leads to false.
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
    std::string problem;
    const std::optional<std::string> text =
        platform::RegularFile::ReadAll(ConfirmPathOf(path).string(), kMaxConfirmSize, problem);
    if (!text)
        return own;
    try
    {
        pt::ptree tree;
        ReadBoundedJson(*text, tree);
        std::string confirmed = tree.get<std::string>("extension", "");
        // An empty or absent "extension" falls back to the name: "pkg.bin" then gives ".bin".
        return confirmed.empty() ? own : confirmed;
    }
    catch (const pt::json_parser_error&)
    {
        // Unlike VerifyConfirm, a malformed confirm file here is not logged, and the file keeps
        // its own extension.
        return own;
    }
}
}  // namespace Veltrix::UpdateManager
