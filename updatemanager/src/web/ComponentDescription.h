#pragma once

#include <cstdint>
#include <string>

namespace Veltrix::UpdateManager
{
/// One extra file of a product's release, as the resources server describes it.
struct ComponentDescription
{
    std::string permalink;  ///< URL of the component's file
    std::string checksum;   ///< MD5 of the file, lower-case hexadecimal
    std::string hash;       ///< identifier of the component's content
    std::string kind;       ///< the component's kind
    uint64_t size = 0;      ///< bytes of the file
    std::string sha256;     ///< SHA-256 of the file (hexadecimal), or empty
    std::string signature;  ///< minisign signature text of the file, or empty
};
}  // namespace Veltrix::UpdateManager
