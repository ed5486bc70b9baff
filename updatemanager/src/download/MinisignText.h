#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Veltrix::UpdateManager
{
/// The text helpers shared by minisign's key and signature files.
class MinisignText
{
public:
    /// Standard base64 with padding, as minisign writes it.
    static std::string EncodeBase64(const unsigned char* bytes, std::size_t size);
    /// False when `text` is not entirely standard base64.
    static bool DecodeBase64(const std::string& text, std::vector<unsigned char>& bytes);
    /// `text` without leading and trailing blanks, tabs and carriage returns.
    static std::string Trim(const std::string& text);
};
}  // namespace Veltrix::UpdateManager
