/*
 * Unit tests for ProductDescription. They cover AddResourceServerInfo, which merges one resources
 * element into a description seeded with key K and type soft, and the static WriteReleaseNotes,
 * which writes notes HTML under a temp folder. The table test pairs each element with the expected
 * return value, whether a parse error is logged on the description channel, and optional field
 * checks. Further tests show that a refused element leaves the description as it was and that a
 * second merge clears fields the new element lacks. The last tests cover how the notes file is
 * named, what it contains, and when nothing is written.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <sstream>

#include "common/LogCapture.h"
#include "common/TempDir.h"
#include "web/ProductDescription.h"

using Veltrix::UpdateManager::ProductDescription;
using Veltrix::UpdateManager::ProductKey;

namespace
{
// read_json throws on bad text, so every table entry must be valid JSON, even where the element
// itself is refused.
boost::property_tree::ptree Json(const std::string& text)
{
    std::istringstream in(text);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);
    return tree;
}

// The smallest element the reader accepts for key K, followed by `more` members.
std::string Element(const std::string& more = "", const std::string& identity = R"("product_sku":"K")")
{
    const bool ownLinks = more.find("\"links\"") != std::string::npos;
    return "{" + identity + R"(,"name":"Product K","permalink":"https://cdn/k.exe","version":"3.1.0")" +
           (ownLinks ? "" : R"(,"links":{"product_page":{"href":"https://page/k"}})") +
           (more.empty() ? "" : "," + more) + "}";
}

// Joins component permalinks with single spaces in stored order, so filtering and order are
// checked with one string compare, such as "c1 c4".
std::string Permalinks(const ProductDescription& product)
{
    std::string all;
    for (const auto& component : product.components)
        all += (all.empty() ? "" : " ") + component.permalink;
    return all;
}
}  // namespace

TEST(ProductDescription, ReadsTheServerElement)
{
    struct Case
    {
        const char* name;
        // The name the description already has before the merge; an empty name means the element
        // must supply one.
        std::string recordName;
        std::string properties;  // JSON of the record's properties
        std::string element;
        // The rows refused without a parse error (numeric product_id, another product) are
        // elements whose SKU and id both differ from K.
        bool accepted;
        bool parseError;
        std::function<void(const ProductDescription&)> check;
    };
    // A missing product_sku is a parse error even when product_id matches K, while a different SKU
    // with a matching product_id is accepted.
    const Case cases[] = {
        {"all fields", "", "{}",
         Element(
             R"("size":1234,"checksum":"abc","platform_display_version":"Win 10",)"
             R"("links":{"product_page":{"href":"p"},"faq_page":{"href":"f"},"buy":{"href":"b"},)"
             R"("product_resources":{"href":"r"}},"platform_min_version":"10","platform_max_version":"11")"),
         true, false,
         [](const ProductDescription& p)
         {
             EXPECT_EQ(p.name, "Product K");
             EXPECT_EQ(p.permalink, "https://cdn/k.exe");
             EXPECT_EQ(p.latestVersion, "3.1.0");
             // Other rows show that size text above the 32-bit range, 5000000000, is read in full.
             // A negative number or text with a unit gives 0 without refusing the element.
             EXPECT_EQ(p.size, 1234u);
             EXPECT_EQ(p.checksum, "abc");
             EXPECT_EQ(p.productPageUrl, "p");
             EXPECT_EQ(p.faqUrl, "f");
             EXPECT_EQ(p.buyUrl, "b");
             EXPECT_EQ(p.productResourcesUrl, "r");
             EXPECT_EQ(p.platformMinVersion, "10");
             EXPECT_EQ(p.platformMaxVersion, "11");
             EXPECT_EQ(p.platformDisplayVersion, "Win 10");
             // No 64-bit properties are set here, so the flag stays false and the display version
             // is the element's text unchanged.
             EXPECT_FALSE(p.is64Bit);
             EXPECT_TRUE(p.releaseNotesUrl.empty());
         }},
        {"product_id matches, sku differs", "", "{}",
         Element("", R"("product_sku":"OTHER","product_id":"K")"), true, false, nullptr},
        {"numeric product_id", "", "{}",
         "{\"product_sku\":\"X\",\"product_id\":7,\"name\":\"n\",\"permalink\":\"p\","
         "\"version\":\"1.0\",\"resources_site_link\":\"s\"}",
         false, false, nullptr},
        {"another product", "", "{}", Element("", R"("product_sku":"OTHER","product_id":"8")"), false, false,
         nullptr},
        {"no product_sku", "", "{}", Element("", R"("product_id":"K")"), false, true, nullptr},
        {"record name kept", "Mine", "{}", Element(), true, false,
         [](const ProductDescription& p) { EXPECT_EQ(p.name, "Mine"); }},
        {"name required when the record has none", "", "{}",
         R"({"product_sku":"K","permalink":"p","version":"1.0","resources_site_link":"s"})", false, true,
         nullptr},
        {"name not needed when the record has one", "Mine", "{}",
         R"({"product_sku":"K","permalink":"p","version":"1.0","resources_site_link":"s"})", true, false,
         [](const ProductDescription& p) { EXPECT_EQ(p.productPageUrl, "s"); }},
        {"no permalink", "", "{}",
         R"({"product_sku":"K","name":"n","version":"1","resources_site_link":"s"})", false, true, nullptr},
        {"neither page link", "", "{}", R"({"product_sku":"K","name":"n","permalink":"p","version":"1"})",
         false, true, nullptr},
        {"size as a string", "", "{}", Element(R"("size":"5000000000")"), true, false,
         [](const ProductDescription& p) { EXPECT_EQ(p.size, 5000000000u); }},
        {"size with a unit", "", "{}", Element(R"("size":"12 MB")"), true, false,
         [](const ProductDescription& p) { EXPECT_EQ(p.size, 0u); }},
        {"negative size", "", "{}", Element(R"("size":-5)"), true, false,
         [](const ProductDescription& p) { EXPECT_EQ(p.size, 0u); }},
        {"components filtered, order kept", "", "{}",
         Element(R"("components":[)"
                 R"({"permalink":"c1","checksum":"x","hash":"h1","kind":"data","size":"10"},)"
                 R"({"permalink":"c2","checksum":"x","hash":"h2","kind":"ovt","size":1},)"
                 R"({"permalink":"c3","checksum":"x","hash":"","kind":"data","size":1},)"
                 R"({"permalink":"c4","checksum":"x","hash":"h4","kind":"data","size":4}])"),
         true, false,
         [](const ProductDescription& p)
         {
             // c2 is dropped for its kind ovt and c3 for its empty hash, while c1 and c4 keep
             // their order. c1's size, given as the string "10", is read as 10.
             EXPECT_EQ(Permalinks(p), "c1 c4");
             EXPECT_EQ(p.components[0].size, 10u);
             EXPECT_EQ(p.components[0].hash, "h1");
             EXPECT_EQ(p.components[0].kind, "data");
             EXPECT_EQ(p.components[0].checksum, "x");
         }},
        {"component size with a unit", "", "{}",
         Element(R"("size":7,"components":[{"permalink":"c1","checksum":"x","hash":"h","kind":"k","size":1},)"
                 R"({"permalink":"c2","checksum":"x","hash":"h","kind":"k","size":"1 kB"}])"),
         false, true,
         [](const ProductDescription& p)
         {
             // Nothing of a rejected element is applied, not even the fields read before the fault.
             EXPECT_EQ(p.size, 0u);
             EXPECT_EQ(p.permalink, "");
             EXPECT_EQ(p.latestVersion, "");
             // Unlike the element's own size, where text with a unit reads as 0, a component size
             // with a unit refuses the whole element.
             EXPECT_EQ(Permalinks(p), "");
         }},
        {"component without hash key", "", "{}",
         Element(R"("components":[{"permalink":"c1","checksum":"x","kind":"k","size":1}])"), false, true,
         nullptr},
        {"first 64-bit version reached", "", R"({"first_64bit_only":"3.1"})", Element(), true, false,
         [](const ProductDescription& p)
         {
             // first_64bit_only 3.1 counts as reached by the element's version 3.1.0, while 3.2 in
             // the next row does not. With no platform_display_version, " 64 bit" is appended to
             // empty text, hence the leading space.
             EXPECT_TRUE(p.is64Bit);
             EXPECT_EQ(p.platformDisplayVersion, " 64 bit");
         }},
        {"first 64-bit version not reached", "", R"({"first_64bit_only":"3.2"})", Element(), true, false,
         [](const ProductDescription& p) { EXPECT_FALSE(p.is64Bit); }},
        {"64-bit only", "", R"({"64bit_only":"true","first_64bit_only":"9.0"})",
         Element(R"("platform_display_version":"Windows 10")"), true, false,
         [](const ProductDescription& p)
         {
             // 64bit_only set to "true" turns the flag on even though first_64bit_only 9.0 is
             // above 3.1.0, and " 64 bit" is appended to the display version.
             EXPECT_TRUE(p.is64Bit);
             EXPECT_EQ(p.platformDisplayVersion, "Windows 10 64 bit");
         }},
        {"display version already says 64", "", R"({"64bit_only":"1"})",
         Element(R"("platform_display_version":"x64 build")"), true, false,
         [](const ProductDescription& p) { EXPECT_EQ(p.platformDisplayVersion, "x64 build"); }},
        {"64bit_only not a boolean", "", R"({"64bit_only":"yes"})", Element(), true, false,
         [](const ProductDescription& p) { EXPECT_FALSE(p.is64Bit); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        testcommon::LogCapture log;
        // Each case starts from a fresh description so that no case sees fields left by another.
        // The name and properties are set before the merge because the merge reads them.
        ProductDescription product(ProductKey("K", "soft"));
        product.name = c.recordName;
        product.properties = Json(c.properties);
        EXPECT_EQ(product.AddResourceServerInfo(Json(c.element)), c.accepted);
        // Only rows marked parseError expect one such error line on the description channel; every
        // other row expects none.
        EXPECT_EQ(log.Count("description", "error",
                            "Veltrix::UpdateManager::ProductDescription::AddResourceServerInfoParse error: "),
                  c.parseError ? 1u : 0u)
            << log.Text();
        if (c.check)
            c.check(product);
    }
}

TEST(ProductDescription, ReleaseNotesThatAreNotUtf8RejectTheElementUnchanged)
{
    // The JSON reader refuses such bytes itself; a tree built in code can still carry them.
    testcommon::LogCapture log;
    ProductDescription product(ProductKey("K", "soft"));
    boost::property_tree::ptree element = Json(Element());
    // put bypasses read_json, so the byte reaches AddResourceServerInfo inside an element that
    // would otherwise be accepted.
    element.put("release_notes_html", "caf\xE9");
    EXPECT_FALSE(product.AddResourceServerInfo(element));
    EXPECT_TRUE(product.permalink.empty());
    EXPECT_EQ(log.Count("description", "error", "AddResourceServerInfoParse error: "), 1u) << log.Text();
}

TEST(ProductDescription, EveryMergeResetsAbsentFields)
{
    ProductDescription product(ProductKey("K", "soft"));
    ASSERT_TRUE(product.AddResourceServerInfo(Json(Element(
        R"("checksum":"abc","size":9,"components":[{"permalink":"c","checksum":"x","hash":"h","kind":"k","size":1}])"))));
    ASSERT_EQ(product.checksum, "abc");
    // The second element lacks checksum, size and components, and each of these returns to its
    // empty value instead of keeping what the first merge set.
    ASSERT_TRUE(product.AddResourceServerInfo(Json(Element())));
    EXPECT_EQ(product.checksum, "");
    EXPECT_EQ(product.size, 0u);
    EXPECT_TRUE(product.components.empty());
}

TEST(ReleaseNotes, WrittenBehindTheStyleBlockWithPlainQuotes)
{
    testcommon::TempDir root;
    const std::string html =
        "<p>\xE2\x80\x9CNew\xE2\x80\x9D and \xE2\x80\x98improved\xE2\x80\x99 \xE2\x80\x94 caf\xC3\xA9</p>";
    const std::string url = ProductDescription::WriteReleaseNotes(root.Path(), "soft", "K", html);
    EXPECT_EQ(url, "file://" + root.Path() + "/temp/soft_K.html");
    EXPECT_EQ(testcommon::TempDir::Read(root.Path() + "/temp/soft_K.html"),
              "<style type=\"text/css\"> \n"
              "h1, h2, h3, ul, li,html,p{font-family:Arial, Helvetica, sans-serif; } \n"
              "li{font-size:18px;} \n"
              "h3{font-size:20px;}\n"
              "html{background-color:#f7f7f7;}\n"
              "p{font-size:18px;}\n"
              "</style>\n\n"
              "<p>\"New\" and 'improved' \xE2\x80\x94 caf\xC3\xA9</p>");
}

TEST(ReleaseNotes, FileNameStaysInTheTempFolder)
{
    struct Case
    {
        const char* type;
        const char* key;
        const char* file;
    };
    // Each slash or semicolon in the type or key becomes an underscore and dots are kept, so the
    // key ../../evil gives soft_.._.._evil.html inside temp rather than a path that leaves it.
    const Case cases[] = {
        {"soft", "../../evil", "soft_.._.._evil.html"},
        {"soft/../..", "K", "soft_.._.._K.html"},
        {"soft", "/etc/passwd", "soft__etc_passwd.html"},
        {"soft", "A;B", "soft_A_B.html"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        testcommon::TempDir root;
        const std::string url = ProductDescription::WriteReleaseNotes(root.Path(), c.type, c.key, "<p>x</p>");
        EXPECT_EQ(url, "file://" + root.Path() + "/temp/" + c.file);
    }
}

TEST(ReleaseNotes, NothingWrittenWhenThereIsNoPlaceOrNoText)
{
    testcommon::TempDir root;
    // Empty notes, a root folder that does not exist, and an empty root each return an empty URL.
    // Notes that cannot be converted instead throw std::range_error out of the call.
    EXPECT_EQ(ProductDescription::WriteReleaseNotes(root.Path(), "soft", "K", ""), "");
    EXPECT_EQ(ProductDescription::WriteReleaseNotes(root.File("missing"), "soft", "K", "<p>x</p>"), "");
    EXPECT_EQ(ProductDescription::WriteReleaseNotes("", "soft", "K", "<p>x</p>"), "");  // no resources folder
    EXPECT_THROW(ProductDescription::WriteReleaseNotes(root.Path(), "soft", "K", "\xC3("), std::range_error);
}
