#pragma once

#include <boost/property_tree/ptree.hpp>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ProductKey.h"
#include "ProductRecord.h"
#include "scanner/VersionFinderSet.h"

namespace Veltrix::UpdateManager
{
/// Knows, from a scanner definition file (JSON), which products can be recognised on this
/// machine and by which rules their installed versions are found.
///
/// The file holds "version" (the definition's own version), "self" (the identity of the
/// updater's own product), "macros" (named entry templates) and "scanner" (the product
/// entries). Each entry names its product by "product_id" or "sku" (exactly one) and "type"
/// (default "soft"), its "name", and version rules: "file", "json" and "regkey" rules under
/// "rules_<platform>" (tried first) and "rules". An entry's "macro" names a template whose keys
/// apply where the entry has none; "properties" are merged key by key.
class Scanner
{
public:
    using Node = boost::property_tree::ptree;

    Scanner();
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    /// Reads a definition file, replacing everything read before. Answers true when the file
    /// was read as JSON, even if some or all entries were rejected (each with a log line).
    /// Answers false, keeping the previous content, when the file does not exist or its
    /// existence cannot be tested; false with the scanner cleared when it is not valid JSON or
    /// an entry names an unknown macro.
    bool Load(const std::filesystem::path& path);

    /// The record of a product with its version looked up on this machine now ("not_installed"
    /// when no rule saw it, "unknown" when one saw it but read no version) and its uninstaller
    /// chosen for that version. The found version is also kept in the scanner's own record.
    /// An unknown product gives a record with an empty name and "not_installed".
    ProductRecord Scan(const ProductKey& productKey);

    /// Whether the definition has rules for the product (the caller asks this before Scan).
    bool Knows(const ProductKey& productKey) const { return finders.count(productKey) != 0; }

    const std::vector<ProductRecord>& Products() const { return products; }
    const std::map<ProductKey, VersionFinderSet>& Finders() const { return finders; }
    const ProductKey& SelfKey() const { return selfKey; }
    const std::string& DefinitionVersion() const { return definitionVersion; }

    /// Identity of an entry: "product_id" (a signed 32-bit integer, written in decimal; a text
    /// that is not one counts as absent) or "sku", from the entry or else its base; "type" from
    /// the entry, the base, or "soft". Throws when both or neither identity key is present.
    static ProductKey ParseIdentity(const Node& entry, const Node& base);

    /// Replaces "<name>", "<sku>", "<product_id>", "<type>" and "<property>" (a property the
    /// record has exactly once) by the record's texts; other placeholders stay as they are.
    /// Inserted texts are not scanned again.
    static std::string ExpandPlaceholders(const std::string& text, const ProductRecord& record);

private:
    void Clear();
    void ParseProduct(const Node& entry);
    std::string ValueFor(const std::string& key, const Node& entry, const Node& base,
                         const ProductRecord& record) const;
    void AddRule(VersionFinderSet& set, const Node& rule, const ProductRecord& record) const;

    std::string platformKey;
    std::vector<ProductRecord> products;  // sorted by ProductKey after Load
    std::map<ProductKey, VersionFinderSet> finders;
    ProductKey selfKey;
    std::string definitionVersion;
    std::map<std::string, Node> macros;
};
}  // namespace Veltrix::UpdateManager
