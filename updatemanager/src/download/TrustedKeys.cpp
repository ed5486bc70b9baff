#include "download/TrustedKeys.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <sstream>

#include "download/BuiltInTrustedKeys.h"
#include "download/MinisignText.h"
#include "platform/ModulePath.h"
#include "support/CLog.h"

namespace Veltrix::UpdateManager
{
namespace
{
const char* const kChannel = "download";
}  // namespace

std::vector<MinisignPublicKey> TrustedKeys::Parse(const std::string& text, const std::string& source)
{
    std::vector<MinisignPublicKey> parsed;
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);)
    {
        ++number;
        const std::string trimmed = MinisignText::Trim(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed.rfind("untrusted comment:", 0) == 0)
            continue;
        if (auto key = MinisignPublicKey::FromBase64(trimmed))
            parsed.push_back(*key);
        else
            CLog::Instance()->Log(
                Error,
                source + ", line " + std::to_string(number) + ": not a public key; the line is ignored",
                kChannel);
    }
    return parsed;
}

TrustedKeys::TrustedKeys()
{
    keys = Parse(BuiltInTrustedKeys(), "the built-in trusted keys");

    std::string program;
    int error = 0;
    if (platform::ModulePath(program, error))
    {
        const boost::filesystem::path file = boost::filesystem::path(program).parent_path() / kFileName;
        boost::system::error_code ignored;
        if (boost::filesystem::exists(file, ignored))
        {
            std::ifstream in(file.string(), std::ios::binary);
            std::ostringstream text;
            if (in)
                text << in.rdbuf();
            else
                CLog::Instance()->Log(Error, "Cannot read " + file.string(), kChannel);
            for (const MinisignPublicKey& key : Parse(text.str(), file.string()))
                keys.push_back(key);
        }
    }

    if (keys.empty())
        CLog::Instance()->Log(Warning, "No trusted signing key: updates are not signature-checked", kChannel);
}
}  // namespace Veltrix::UpdateManager
