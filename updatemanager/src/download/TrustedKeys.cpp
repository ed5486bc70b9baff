/*
 * Builds the process's list of trusted public keys: the compiled-in text first, then the key file
 * beside the running program, both through Parse. Parse keeps each line that decodes as a public
 * key and logs the rest, so one bad line does not drop the others.
 */
#include "download/TrustedKeys.h"

#include <boost/filesystem/operations.hpp>
#include <sstream>

#include "download/BuiltInTrustedKeys.h"
#include "download/MinisignText.h"
#include "platform/ModulePath.h"
#include "platform/RegularFile.h"
#include "support/InertText.h"
#include "support/LogChannel.h"

namespace Veltrix::UpdateManager
{
namespace
{
// A key file holds a few lines per key; anything larger is not one.
constexpr std::uint64_t kMaxKeyFileSize = 1024 * 1024;
}  // namespace

std::vector<MinisignPublicKey> TrustedKeys::Parse(const std::string& text, const std::string& source)
{
    std::vector<MinisignPublicKey> parsed;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);)
    {
        // Counted before any line is skipped, so the logged number is the line's place in the
        // text, counting from 1.
        ++number;
        const std::string trimmed = MinisignText::Trim(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed.rfind("untrusted comment:", 0) == 0)
            continue;
        if (auto key = MinisignPublicKey::FromBase64(trimmed))
            parsed.push_back(*key);
        else
            kDownloadLog.Log(Error, source, ", line ", number, ": not a public key; the line is ignored");
    }
    return parsed;
}

TrustedKeys::TrustedKeys()
{
    keys = Parse(BuiltInTrustedKeys(), "the built-in trusted keys");

    std::string program;
    int error = 0;
    // When the program's path cannot be found, the key file is not looked for and only the
    // built-in keys count.
    if (platform::ModulePath(program, error))
    {
        const boost::filesystem::path file = boost::filesystem::path(program).parent_path() / kFileName;
        boost::system::error_code ignored;
        // An error while checking existence counts as the file being absent.
        if (boost::filesystem::exists(file, ignored))
        {
            std::string problem;
            const std::optional<std::string> text =
                platform::RegularFile::ReadAll(file.string(), kMaxKeyFileSize, problem);
            if (!text)
                kDownloadLog.Log(Error, "Cannot read ", file.string(), ": ", InertText(problem));
            for (const MinisignPublicKey& key : Parse(text.value_or(""), file.string()))
                keys.push_back(key);
        }
    }

    // Warned once, from this constructor; Replace does not repeat the warning.
    if (keys.empty())
        kDownloadLog.Log(Warning, "No trusted signing key: updates are not signature-checked");
}
}  // namespace Veltrix::UpdateManager
