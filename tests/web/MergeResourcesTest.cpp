/*
 * Unit tests for MergeResources. It walks the resources array of a server answer, asks a lookup
 * callback for the description matching each element, and reports each outcome through a second
 * callback. The first test builds six elements covering id-before-SKU matching, empty identities,
 * an unknown SKU and an invalid element. The second test checks that a tree without resources
 * calls neither callback.
 */
#include <gtest/gtest.h>

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/LogCapture.h"
#include "web/MergeResources.h"

using namespace Veltrix::UpdateManager;

namespace
{
// One resources element; `identity` holds its product_sku / product_id members.
std::string Element(const std::string& identity, const std::string& version, bool valid = true)
{
    return "{" + identity + R"(,"name":"N","version":")" + version + R"(")" +
           (valid ? R"(,"permalink":"https://cdn/f.exe","resources_site_link":"https://page")" : "") + "}";
}

const char* OutcomeName(MergeOutcome outcome)
{
    switch (outcome)
    {
        case MergeOutcome::Merged:
            return "merged";
        case MergeOutcome::UnknownProduct:
            return "unknown";
        case MergeOutcome::InvalidDescription:
            return "invalid";
    }
    return "?";
}
}  // namespace

// The id wins over the SKU, the SKU is the fallback, an empty text is never looked up, and an
// element naming nothing is skipped silently: the rules the manager and `updater-cli query` share.
TEST(MergeResources, MatchesByIdThenBySkuAndReportsEveryNamedElement)
{
    testcommon::LogCapture log;  // the refused element logs on "description"
    const std::string answer = "{\"resources\":[" +
                               Element(R"("product_sku":"SKU","product_id":"42")", "2.0") + "," +
                               Element(R"("product_sku":"SKU","product_id":"77")", "3.0") + "," +
                               Element(R"("product_sku":"","product_id":"")", "4.0") + "," +
                               Element(R"("product_sku":"OTHER")", "5.0") + "," +
                               Element(R"("product_sku":"","product_id":"")", "6.0") + "," +
                               Element(R"("product_sku":"SKU")", "7.0", false) + "]}";
    std::istringstream in(answer);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(in, tree);

    // Descriptions exist only for SKU and 42, so lookups of 77 and OTHER miss, and the element
    // with id 77 has to fall back to its SKU.
    std::map<std::string, ProductDescription> products;
    products.emplace("SKU", ProductDescription(ProductKey("SKU", "soft")));
    products.emplace("42", ProductDescription(ProductKey("42", "soft")));
    std::vector<std::string> looked;
    std::vector<std::string> reports;
    MergeResources(
        tree,
        [&](const std::string& key) -> ProductDescription*
        {
            looked.push_back(key);
            auto it = products.find(key);
            return it == products.end() ? nullptr : &it->second;
        },
        [&](MergeOutcome outcome, const std::string& sku, const std::string& id, const std::string& key) {
            reports.push_back(std::string(OutcomeName(outcome)) + " " + sku + "/" + id + " as '" + key + "'");
        });

    // Traced in element order. Element 1 tries id 42 and stops on the hit. Element 2 tries id 77,
    // misses, then tries SKU. Elements 3 and 5 look nothing up. Element 4 tries OTHER. Element 6
    // tries SKU.
    EXPECT_EQ(looked, (std::vector<std::string>{"42", "77", "SKU", "OTHER", "SKU"}));
    // The empty-identity elements produce no report. The unknown product is reported with an empty
    // key, since no lookup found it.
    EXPECT_EQ(reports, (std::vector<std::string>{"merged SKU/42 as '42'", "merged SKU/77 as 'SKU'",
                                                 "unknown OTHER/ as ''", "invalid SKU/ as 'SKU'"}));
    EXPECT_EQ(products.at("42").latestVersion, "2.0");
    EXPECT_EQ(products.at("SKU").latestVersion, "3.0");  // the refused element changed nothing
}

TEST(MergeResources, AnswerWithoutResourcesMergesNothing)
{
    int calls = 0;
    const FindDescription find = [&](const std::string&) -> ProductDescription*
    {
        ++calls;
        return nullptr;
    };
    // A default ptree has no resources child at all, so neither callback runs and calls stays 0.
    MergeResources(boost::property_tree::ptree(), find,
                   [&](MergeOutcome, const std::string&, const std::string&, const std::string&)
                   { ++calls; });
    EXPECT_EQ(calls, 0);
}
