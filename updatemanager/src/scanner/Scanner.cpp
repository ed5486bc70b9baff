/*
 * Loads a JSON scanner definition into product records sorted by key, plus one set of version
 * finders per product key. Load reads "self" and "macros" before the entries, because ParseProduct
 * resolves each entry's macro name against that map and takes missing keys from the macro. Scan
 * binary-searches the sorted records, asks the product's finders and stores the found version in
 * the record it returns.
 */
#include "scanner/Scanner.h"

#include <algorithm>
#include <boost/algorithm/string/split.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <cctype>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "BuildSettings.h"
#include "platform/RegularFile.h"
#include "scanner/ExpandPathMacros.h"
#include "scanner/FileVersionFinder.h"
#include "scanner/JsonVersionFinder.h"
#include "scanner/RegKeyVersionFinder.h"
#include "support/BoundedJson.h"
#include "support/CException.h"
#include "support/ExpandPlaceholders.h"
#include "support/InertText.h"
#include "support/LogChannel.h"
#include "support/ParseDecimal.h"

namespace Veltrix::UpdateManager
{
namespace
{
// Real definitions are a few KiB; the cap keeps a wrong path (a huge log, a device) out.
constexpr std::uint64_t kMaxDefinitionSize = 16 * 1024 * 1024;

/// A fault in one part of the definition: it rejects an entry, or ends the reading of the file.
struct DefinitionError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/// The direct child of that name (no path interpretation of "." in the name).
const Scanner::Node* Child(const Scanner::Node& node, const std::string& name)
{
    // find looks only at direct children by exact key, whereas get_child would read "a.b" as a
    // path.
    const auto it = node.find(name);
    return it == node.not_found() ? nullptr : &it->second;
}

/// The entry's child, else the base's.
const Scanner::Node* Either(const Scanner::Node& entry, const Scanner::Node& base, const std::string& name)
{
    // The fallback is per key: an entry's child hides the base's child of that name entirely, with
    // no merge of their contents.
    const Scanner::Node* node = Child(entry, name);
    return node != nullptr ? node : Child(base, name);
}

// A missing node, or text that does not parse within range, gives none, so callers fall back to
// the base.
std::optional<int32_t> IntegerOf(const Scanner::Node* node)
{
    if (node == nullptr)
        return std::nullopt;
    // Leading blanks and a sign have always been accepted here; definition files may rely on it.
    std::string_view text = node->data();
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0)
        text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    // The largest magnitude depends on the sign: 2147483648 after "-", 2147483647 otherwise. So
    // "-2147483648" is accepted and "2147483648" is not.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : std::numeric_limits<int32_t>::max();
    const std::optional<std::uint64_t> magnitude = ParseDecimal(text, limit);
    if (!magnitude)
        return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(*magnitude)
                                         : static_cast<int64_t>(*magnitude));
}

std::optional<bool> BooleanOf(const Scanner::Node* node)
{
    if (node == nullptr)
        return std::nullopt;
    const std::string& text = node->data();
    // Only the exact texts "true", "1", "false" and "0" count. "True" or "yes" give none, which
    // callers treat as absent.
    if (text == "true" || text == "1")
        return true;
    if (text == "false" || text == "0")
        return false;
    return std::nullopt;
}
}  // namespace

Scanner::Scanner() : platformKey(kPlatformKey) {}

void Scanner::Clear()
{
    products.clear();
    finders.clear();
    selfKey = ProductKey();
    definitionVersion.clear();
    macros.clear();
}

bool Scanner::Load(const std::filesystem::path& path)
{
    std::error_code error;
    // The error_code overload reports a failed test instead of throwing. Load then answers false
    // with no log line and keeps its previous content.
    const bool present = std::filesystem::exists(path, error);
    if (error)
        return false;
    if (!present)
    {
        kUpdateManagerLog.Log(Warning, "Could not find scanner definition file: ", path.string());
        return false;
    }
    // Clearing only after the file is known to exist means a later read or parse failure leaves
    // the scanner empty, not holding the old definition.
    Clear();

    std::string problem;
    const std::optional<std::string> text = platform::RegularFile::ReadAll(path, kMaxDefinitionSize, problem);
    if (!text)
    {
        // A file that cannot be read is logged as the described parse failure.
        kUpdateManagerLog.Log(Error, " Caught exception while parsing json file ", path.string(), ": ",
                              InertText(problem));
        return false;
    }
    Node tree;
    try
    {
        ReadBoundedJson(*text, tree, path.string());
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        kUpdateManagerLog.Log(Error, " Caught exception while parsing json file ", path.string(), ": ",
                              e.what());
        return false;
    }

    definitionVersion = tree.get("version", "");
    try
    {
        // The self identity gets an empty base, so only its own keys count. If it throws, the
        // macros and every entry are skipped, and Load still answers true.
        if (const Node* self = Child(tree, "self"))
            selfKey = ParseIdentity(*self, Node());
        // Macros are collected before any entry is parsed, because ParseProduct looks names up in
        // this map.
        if (const Node* macroNode = Child(tree, "macros"))
            for (const auto& [name, node] : *macroNode)
                macros.emplace(name, node);  // a repeated name keeps its first node
        // get_child throws when "scanner" is missing. The outer handler catches this, and Load
        // answers true with no products.
        const Node& entries = tree.get_child("scanner");
        for (const auto& child : entries)
        {
            const Node& entry = child.second;
            // This handler rejects only the one entry. A CException passes through it to the outer
            // handler, which clears everything.
            try
            {
                ParseProduct(entry);
            }
            catch (const DefinitionError& e)
            {
                kUpdateManagerLog.Log(Warning, "Bad scanner definition for product '", entry.get("name", ""),
                                      "': ", e.what());
            }
            catch (const boost::property_tree::ptree_error& e)
            {
                kUpdateManagerLog.Log(Warning, "Bad scanner definition for product '", entry.get("name", ""),
                                      "': ", e.what());
            }
        }
    }
    catch (const DefinitionError& e)
    {
        kUpdateManagerLog.Log(Error, "'scanner' node not found in scanner definition file: ", e.what());
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        kUpdateManagerLog.Log(Error, "'scanner' node not found in scanner definition file: ", e.what());
    }
    catch (const CException&)
    {
        // Already logged where it was found. Half a definition would hide products without
        // a trace, so the whole file counts as not loaded.
        Clear();
        return false;
    }

    // Sorting by key lets Scan find records with lower_bound.
    std::sort(products.begin(), products.end(),
              [](const ProductRecord& a, const ProductRecord& b) { return a.GetKey() < b.GetKey(); });
    // After the sort, equal keys are neighbours. Only the first pair is logged and both records
    // stay; their rules went into the same finders set.
    const auto duplicate = std::adjacent_find(products.begin(), products.end(),
                                              [](const ProductRecord& a, const ProductRecord& b)
                                              { return a.GetKey() == b.GetKey(); });
    if (duplicate != products.end())
        kUpdateManagerLog.Log(Error, "Duplicate product in scanner file! sku: ", duplicate->key,
                              " type: ", duplicate->type);
    return true;
}

ProductKey Scanner::ParseIdentity(const Node& entry, const Node& base)
{
    std::optional<int32_t> productId = IntegerOf(Child(entry, "product_id"));
    if (!productId)
        productId = IntegerOf(Child(base, "product_id"));
    const Node* sku = Either(entry, base, "sku");
    // This is true when both or neither identity key is found, counting the base. For example, an
    // entry with "sku" under a macro with "product_id" throws.
    if (productId.has_value() == (sku != nullptr))
        throw DefinitionError("product requires product_id (int) OR sku (string).");
    const Node* type = Either(entry, base, "type");
    return ProductKey(productId ? std::to_string(*productId) : sku->data(),
                      type != nullptr ? type->data() : "soft");
}

void Scanner::ParseProduct(const Node& entry)
{
    const std::string macroName = entry.get("macro", "");
    // With no macro, every base lookup finds nothing. Because the node is static, the pointer to
    // it stays valid.
    static const Node kEmpty;
    const Node* base = &kEmpty;
    if (!macroName.empty())
    {
        const auto macro = macros.find(macroName);
        if (macro == macros.end())
        {
            const std::string text = "Scanner definition file: Unknown macro " + macroName;
            kUpdateManagerLog.Log(Error, text);
            // CException is not caught per entry, so an unknown macro makes Load clear the scanner
            // and answer false.
            THROW_CEXCEPTION(text);
        }
        base = &macro->second;
    }

    ProductRecord record(ParseIdentity(entry, *base));
    const Node* name = Child(entry, "name");
    // get_child throws when neither the entry nor the base has "name", so the entry is rejected
    // before any record is stored.
    record.name = name != nullptr ? name->data() : base->get_child("name").data();

    std::optional<bool> getResources = BooleanOf(Child(entry, "get_resources"));
    if (!getResources)
        getResources = BooleanOf(Child(*base, "get_resources"));
    record.getResources = getResources.value_or(true);
    record.version = "not_installed";

    // The base's properties are copied whole, then each entry property replaces the base child at
    // the same path.
    if (const Node* baseProperties = Child(*base, "properties"))
        record.properties = *baseProperties;
    if (const Node* ownProperties = Child(entry, "properties"))
        for (const auto& [key, value] : *ownProperties)
            record.properties.put_child(key, value);  // "a.b" is a path of nested names

    std::vector<std::string> pieces;
    // The name, identity and properties are set before this point because ValueFor expands
    // placeholders from the record.
    const std::string uninstaller = ValueFor("uninstaller", entry, *base, record);
    // Empty pieces are dropped, so "a.exe;;b.exe;" yields two uninstallers.
    boost::algorithm::split(pieces, uninstaller, [](char c) { return c == ';'; });
    for (const std::string& piece : pieces)
        if (!piece.empty())
            record.uninstallers.push_back(piece);
    record.uninstallerMinVersion = ValueFor("uninstaller_min_version", entry, *base, record);
    record.prefsPath = ValueFor("prefs_path", entry, *base, record);
    record.ResolveUninstaller();

    products.push_back(record);
    // operator[] creates the set even for an entry without rules, so every accepted entry has a
    // key in finders.
    VersionFinderSet& set = finders[record.GetKey()];
    // Platform rules are added first, so they are asked first. An entry's rule list replaces its
    // base's list rather than merging with it.
    if (const Node* rules = Either(entry, *base, "rules_" + platformKey))
        for (const auto& rule : *rules)
            AddRule(set, rule.second, record);
    if (const Node* rules = Either(entry, *base, "rules"))
        for (const auto& rule : *rules)
            AddRule(set, rule.second, record);

    kUpdateManagerLog.Log(Info, set.Size(), " scan rules to find (", record.key, ",", record.type, ")");
}

std::string Scanner::ValueFor(const std::string& key, const Node& entry, const Node& base,
                              const ProductRecord& record) const
{
    const Node* node = Either(entry, base, key);
    // A key that is absent, or holds neither text nor children, gives an empty value.
    if (node == nullptr || (node->data().empty() && node->empty()))
        return "";
    std::string text = node->data();
    // A value may be an object of per-platform texts. The child named platformKey wins when it is
    // not empty; an object without that child yields empty text.
    const Node* platform = Child(*node, platformKey);
    if (platform != nullptr && (!platform->data().empty() || !platform->empty()))
        text = platform->data();
    // Placeholders are expanded last, so texts inserted from the record never pass through
    // ExpandPathMacros.
    return ExpandPlaceholders(ExpandPathMacros(text), record);
}

std::string Scanner::ExpandPlaceholders(const std::string& text, const ProductRecord& record)
{
    return Veltrix::ExpandPlaceholders(text,
                                       [&record](const std::string& name) -> std::optional<std::string>
                                       {
                                           if (name == "name")
                                               return record.name;
                                           if (name == "sku" || name == "product_id")
                                               return record.key;
                                           if (name == "type")
                                               return record.type;
                                           // count and find look at direct children by key, not by
                                           // path. So nested properties are never found, and a
                                           // name present twice stays unreplaced.
                                           if (record.properties.count(name) == 1)
                                               return record.properties.find(name)->second.data();
                                           return std::nullopt;
                                       });
}

void Scanner::AddRule(VersionFinderSet& set, const Node& rule, const ProductRecord& record) const
{
    // Only a rule's first child is used: its key names the kind and it holds the value. Empty
    // rules and any further children are ignored.
    if (rule.empty())
        return;
    const std::string& kind = rule.front().first;
    const Node& value = rule.front().second;
    if (kind == "file" || kind == "json")
    {
        // Placeholders are expanded before path macros here, the reverse of ValueFor's order.
        const std::filesystem::path path(ExpandPathMacros(ExpandPlaceholders(value.data(), record)));
        if (kind == "file")
            set.Add(std::make_unique<FileVersionFinder>(path));
        else
            set.Add(std::make_unique<JsonVersionFinder>(path));
    }
    else if (kind == "regkey")
    {
        // A "regkey" value is an array of two or three strings; other sizes are skipped with a
        // warning.
        if (value.size() != 2 && value.size() != 3)
        {
            kUpdateManagerLog.Log(Warning, "Missing a string in RegkeyVersionFinder definition in json '",
                                  kind, "'");
            return;
        }
        std::vector<std::string> texts;
        for (const auto& child : value)
            texts.push_back(child.second.data());
        set.Add(std::make_unique<RegKeyVersionFinder>(texts[0], texts[1], texts.size() == 3 ? texts[2] : ""));
    }
    else
        kUpdateManagerLog.Log(Warning, "Could not add Unknown Rule '", kind, "'");
}

ProductRecord Scanner::Scan(const ProductKey& productKey)
{
    kUpdateManagerLog.Log(Info, "Searching for (", productKey.key, ", ", productKey.type, ")");
    const auto it =
        std::lower_bound(products.begin(), products.end(), productKey,
                         [](const ProductRecord& r, const ProductKey& k) { return r.GetKey() < k; });
    // A key not in the definition gets a fresh record with an empty name, and nothing is stored.
    if (it == products.end() || it->GetKey() != productKey)
    {
        ProductRecord unknown(productKey);
        unknown.version = "not_installed";
        return unknown;
    }
    // The version is reset first, so an earlier Scan's version does not stay when the key has no
    // finder set.
    it->version = "not_installed";
    const auto set = finders.find(productKey);
    if (set != finders.end())
    {
        bool exists = false;
        // The set writes its own outcome into the version text, so neither its answer nor exists
        // is needed here.
        set->second.Find(it->version, exists);
        kUpdateManagerLog.Log(Info, "Searching for ", productKey.key, ", Found ", it->name, "/", it->version);
    }
    it->ResolveUninstaller();
    return *it;
}
}  // namespace Veltrix::UpdateManager
