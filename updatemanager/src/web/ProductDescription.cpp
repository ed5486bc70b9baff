/*
 * Reads one element of a resources answer into a product description and writes its release notes
 * as a local HTML file. AddResourceServerInfo fills a copy in a fixed order: identity, required
 * texts, UTF-8 check of the notes, platform and size fields, then components. It copies the result
 * back only when nothing threw. The notes file is written last, so a file is made only for an
 * element that read completely. SafeComponent, IsUtf8 and PlainQuotes serve the file name, the
 * encoding check and quote normalising.
 */
#include "web/ProductDescription.h"

#include <boost/filesystem.hpp>
#include <boost/property_tree/ptree.hpp>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "ParseVersion.h"
#include "support/InertText.h"
#include "support/LogChannel.h"
#include "support/ParseDecimal.h"
#include "support/Resources.h"

namespace Veltrix::UpdateManager
{
namespace
{
const char* const kWhere = "Veltrix::UpdateManager::ProductDescription::AddResourceServerInfo";

// Written at the start of every release-notes file, followed by a blank line and then the notes.
const char* const kStyleBlock =
    "<style type=\"text/css\"> \n"
    "h1, h2, h3, ul, li,html,p{font-family:Arial, Helvetica, sans-serif; } \n"
    "li{font-size:18px;} \n"
    "h3{font-size:20px;}\n"
    "html{background-color:#f7f7f7;}\n"
    "p{font-size:18px;}\n"
    "</style>";

// A type or key as one harmless file-name component: anything but letters, digits, "-", "." and
// "_" becomes "_", so no key can name a path outside the folder.
std::string SafeComponent(const std::string& text)
{
    std::string safe;
    for (unsigned char c : text)
        safe += (std::isalnum(c) != 0 && c < 0x80) || c == '-' || c == '.' || c == '_' ? static_cast<char>(c)
                                                                                       : '_';
    return safe;
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsUtf8(const std::string& text)
{
    size_t i = 0;
    while (i < text.size())
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        int extra;
        uint32_t code;
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        // Each lead byte fixes the number of continuation bytes and keeps its own payload bits.
        // Bytes 80 to C1 and F5 to FF fall through to the refusal below because they cannot start
        // a sequence.
        if (c >= 0xC2 && c <= 0xDF)
        {
            extra = 1;
            code = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            extra = 2;
            code = c & 0x0F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            extra = 3;
            code = c & 0x07;
        }
        else
        {
            return false;
        }
        // The last continuation byte sits at i + extra, so it must be inside the text. A lone
        // "\xC3" at the end fails here instead of reading past the text.
        if (i + static_cast<size_t>(extra) >= text.size())
            return false;
        for (int k = 1; k <= extra; ++k)
        {
            const unsigned char next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC gives 0x2 then 0x82 then 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Two-byte forms are already kept above 0x7F by the C2 lead limit. Longer forms need these
        // checks: E0 80 80 decodes to 0 and is refused as overlong, and ED A0 80 gives 0xD800, a
        // surrogate.
        if ((extra == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (extra == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::string PlainQuotes(const std::string& text)
{
    // U+201C and U+201D become '"', U+2018 and U+2019 become '\'' (E2 80 9C/9D/98/99 in UTF-8).
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The three bytes are replaced by one ASCII quote and i skips the two extra bytes. So
        // "\xE2\x80\x9Chi\xE2\x80\x9D" becomes "\"hi\"", while other E2 80 sequences are copied
        // unchanged.
        if (i + 2 < text.size() && text[i] == '\xE2' && text[i + 1] == '\x80')
        {
            const char last = text[i + 2];
            if (last == '\x9C' || last == '\x9D' || last == '\x98' || last == '\x99')
            {
                out += (last == '\x9C' || last == '\x9D') ? '"' : '\'';
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}
}  // namespace

std::string ProductDescription::WriteReleaseNotes(const std::string& root, const std::string& type,
                                                  const std::string& key, const std::string& html)
{
    // Invalid text throws std::range_error before anything on disk is examined or created.
    if (!IsUtf8(html))
        throw std::range_error("release notes are not valid UTF-8");
    if (html.empty())
        return {};
    namespace fs = boost::filesystem;
    // An empty root gives the relative path "temp", which the stream and fs::absolute resolve
    // against the working directory.
    const fs::path folder = root.empty() ? fs::path("temp") : fs::path(root) / "temp";
    // Only the temp folder itself is ever created. If its parent is missing, nothing is written
    // and the URL stays empty.
    if (!fs::exists(folder.parent_path()))
        return {};
    if (!fs::exists(folder))
        fs::create_directory(folder);
    const fs::path file = folder / (SafeComponent(type) + "_" + SafeComponent(key) + ".html");
    // Truncating makes a later write replace the notes stored earlier under the same type and key.
    std::ofstream out(file.string(), std::ios::out | std::ios::trunc);
    if (!out)
        return {};
    out << kStyleBlock << "\n\n" << PlainQuotes(html);
    out.close();
    return "file://" + fs::absolute(file).generic_string();
}

bool ProductDescription::AddResourceServerInfo(const boost::property_tree::ptree& node)
{
    // Everything is read into a copy and applied at the end: an element that fails half-way
    // must not leave a new permalink or version behind for the download to act on.
    ProductDescription next = *this;
    // Required keys are read with get and no default, which throws a ptree_error when the key is
    // absent; the catch below turns that into a logged false.
    try
    {
        // 1. Identity.
        const std::string sku = node.get<std::string>("product_sku");
        const std::string id = node.get<std::string>("product_id", "");
        // Only the SKU is required. An element whose SKU and id both differ from this product's
        // key belongs to another product, so false is returned without a log line.
        if (sku != key && id != key)
            return false;

        // 2.-4. Texts that decide whether the element is usable at all.
        if (next.name.empty())
            next.name = node.get<std::string>("name");
        // permalink and version are required on every merge; name is required only while the
        // description has none yet.
        next.permalink = node.get<std::string>("permalink");
        next.latestVersion = node.get<std::string>("version");
        next.productPageUrl = node.get<std::string>("links.product_page.href", "");
        next.faqUrl = node.get<std::string>("links.faq_page.href", "");
        next.buyUrl = node.get<std::string>("links.buy.href", "");
        next.productResourcesUrl = node.get<std::string>("links.product_resources.href", "");
        // resources_site_link stands in for a missing product page link, and it is required in
        // that case only.
        if (next.productPageUrl.empty())
            next.productPageUrl = node.get<std::string>("resources_site_link");

        // 5. Release notes (written once the whole element has been read).
        const std::string notes = node.get<std::string>("release_notes_html", "");
        // Checked here so that bad notes refuse the element before any later field is read or any
        // file is written.
        if (!IsUtf8(notes))
            throw std::range_error("release notes are not valid UTF-8");

        // 6.-8. Platform texts, the 64-bit rule, size and checksum.
        next.platformMinVersion = node.get<std::string>("platform_min_version", "");
        next.platformMaxVersion = node.get<std::string>("platform_max_version", "");
        next.platformDisplayVersion = node.get<std::string>("platform_display_version", "");
        const std::string first64 = properties.get<std::string>("first_64bit_only", "");
        // These two settings come from properties, not from the element. 64-bit holds by the flag,
        // or when ParseVersion of first_64bit_only is at most that of the latest version.
        next.is64Bit = properties.get<bool>("64bit_only", false) ||
                       (!first64.empty() && ParseVersion(first64) <= ParseVersion(next.latestVersion));
        // The suffix is added at most once: "10.13" becomes "10.13 64 bit", while a text already
        // holding "64" is left as it is.
        if (next.is64Bit && next.platformDisplayVersion.find("64") == std::string::npos)
            next.platformDisplayVersion += " 64 bit";
        // A missing or unreadable installer size becomes 0, meaning unknown; a bad component size
        // below fails the whole element instead.
        next.size = ParseDecimal(node.get<std::string>("size", "")).value_or(0);
        next.checksum = node.get<std::string>("checksum", "");
        next.sha256 = node.get<std::string>("sha256", "");
        next.signature = node.get<std::string>("signature", "");
        // The SKU when there is one, otherwise the id, so a product matched by id alone gets its
        // id here.
        next.releaseKey = sku.empty() ? id : sku;

        // 10. Components.
        next.components.clear();
        if (const auto list = node.get_child_optional("components"))
        {
            for (const auto& entry : *list)
            {
                const boost::property_tree::ptree& item = entry.second;
                ComponentDescription component;
                component.checksum = item.get<std::string>("checksum");
                component.kind = item.get<std::string>("kind");
                component.hash = item.get<std::string>("hash");
                const std::string sizeText = item.get<std::string>("size");
                const std::optional<uint64_t> componentSize = ParseDecimal(sizeText);
                // Thrown as a ptree error so the same catch logs it and refuses the element.
                if (!componentSize)
                    throw boost::property_tree::ptree_bad_data("conversion of data to type \"uint64\" failed",
                                                               sizeText);
                component.size = *componentSize;
                component.permalink = item.get<std::string>("permalink");
                component.sha256 = item.get<std::string>("sha256", "");
                component.signature = item.get<std::string>("signature", "");
                // A component lacking a permalink, checksum, hash or kind, or of kind "ovt", is
                // dropped without failing the element.
                if (!component.permalink.empty() && !component.checksum.empty() && !component.hash.empty() &&
                    !component.kind.empty() && component.kind != "ovt")
                    next.components.push_back(component);
            }
        }

        // 9. The release notes file, for an element that read completely.
        next.releaseNotesUrl.clear();
        // releaseNotesUrl was just cleared, so empty notes or a failed write leave it empty
        // instead of pointing at an earlier file.
        if (!notes.empty())
        {
            std::string root;
            // A filesystem error is logged and tolerated: the element still merges, just without a
            // release-notes URL.
            try
            {
                root = Veltrix::Resources::Instance()->GetResourcesFolder();
                next.releaseNotesUrl = WriteReleaseNotes(root, type, key, notes);
            }
            catch (const boost::filesystem::filesystem_error& e)
            {
                // Mirrors the folder WriteReleaseNotes uses, so the log shows where the write was
                // tried. root is still empty if the error came before it was set.
                const std::string folder = root.empty() ? "temp" : root + "/temp";
                kDescriptionLog.Log(Error, kWhere, e.what(), "\n[LOG] ## dest_dir = ", folder);
            }
        }
    }
    catch (const boost::property_tree::ptree_error& e)
    {
        kDescriptionLog.Log(Error, kWhere, "Parse error: ", InertText(e.what()));
        return false;
    }
    catch (const std::range_error& e)
    {
        kDescriptionLog.Log(Error, kWhere, "Parse error: ", e.what());
        return false;
    }
    *this = std::move(next);
    return true;
}
}  // namespace Veltrix::UpdateManager
