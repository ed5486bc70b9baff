#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "ProductRecord.h"
#include "web/ComponentDescription.h"

namespace Veltrix::UpdateManager
{
/// A product as the update manager knows it: the local facts of ProductRecord plus what the
/// resources server says about its latest release.
struct ProductDescription : public ProductRecord
{
    std::string latestVersion;
    std::string permalink;  ///< URL of the installer file
    std::string productPageUrl;
    std::string releaseNotesUrl;  ///< "file://" URL of the written release notes, or empty
    std::string platformMinVersion;
    std::string platformMaxVersion;
    std::string platformDisplayVersion;
    bool is64Bit = false;
    std::string productResourcesUrl;
    std::string faqUrl;
    uint64_t size = 0;      ///< bytes of the installer file; 0 when unknown
    std::string checksum;   ///< MD5 of the installer file, or empty
    std::string sha256;     ///< SHA-256 of the installer file (hexadecimal), or empty
    std::string signature;  ///< minisign signature text of the installer file, or empty
    /// The product's key as a release signature names it: its SKU, or its product id when it
    /// has none.
    std::string releaseKey;
    std::string buyUrl;
    std::vector<ComponentDescription> components;

    ProductDescription() = default;
    explicit ProductDescription(const ProductRecord& record) : ProductRecord(record) {}
    explicit ProductDescription(const ProductKey& productKey) : ProductRecord(productKey) {}

    /// Merges one element of the server's "resources" array. Returns false without a change when
    /// the element names another product (neither "product_sku" nor "product_id" equals `key`),
    /// and false after logging on "description" when it cannot be read (a required key missing,
    /// a component size that is not a number, release notes that are not UTF-8). Every merge
    /// overwrites the server fields; an absent optional key empties its field. Release notes are
    /// written to <resources folder>/temp/<type>_<key>.html, with type and key reduced to safe
    /// file-name characters.
    bool AddResourceServerInfo(const boost::property_tree::ptree& node);

    /// Writes `html` (UTF-8; typographic quotes made plain) behind the style block to
    /// <root>/temp/<type>_<key>.html and returns its "file://" URL. Returns the empty text, writing
    /// nothing, when `html` is empty, the parent of the temp folder does not exist or the file
    /// cannot be opened. Throws std::range_error for text that is not UTF-8 and the filesystem
    /// error when the temp folder cannot be examined or created.
    static std::string WriteReleaseNotes(const std::string& root, const std::string& type,
                                         const std::string& key, const std::string& html);
};
}  // namespace Veltrix::UpdateManager
