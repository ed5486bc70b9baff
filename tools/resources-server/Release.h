#pragma once

#include <filesystem>
#include <string>

namespace Veltrix::ResourcesServer
{
/// One release to publish into a catalogue: the installer and what its description says.
struct Release
{
    std::filesystem::path installer;
    std::string sku;
    std::string version;  // dot-separated numbers, at least two
    std::string baseUrl;  // where the catalogue is served, e.g. https://updates.example.com
    std::string type = "soft";
    std::string name;  // defaults to the SKU
    std::string platform;
    std::string productPage;             // defaults to the base URL
    std::filesystem::path releaseNotes;  // an HTML file; empty: none
    std::string channel;                 // empty: the main catalogue
    std::string signature;               // minisign signature text of the installer; empty: none
    std::string sha256;                  // SHA-256 of the installer (hexadecimal); empty: none
};

/// What publishing wrote.
struct PublishedRelease
{
    std::filesystem::path descriptionPath;
    std::filesystem::path installerPath;
    std::string permalink;
    std::uint64_t size = 0;
    std::string md5;
};
}  // namespace Veltrix::ResourcesServer
