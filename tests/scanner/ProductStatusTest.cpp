/*
 * Unit tests for the names StatusName gives each ProductStatus value, for the ordering and
 * equality of ProductKey, and for the field defaults of a freshly built ProductRecord.
 */
#include <gtest/gtest.h>

#include "ProductKey.h"
#include "ProductRecord.h"
#include "ProductStatus.h"

using namespace Veltrix::UpdateManager;

TEST(ProductStatusTest, NamesEveryValueAndRejectsOthers)
{
    const struct
    {
        std::uint32_t value;
        const char* name;
    } cases[] = {
        {0, "unknown"},
        {1, "up-to-date"},
        {2, "update needed"},
        {3, "waiting for other downloads"},
        {4, "download in progress"},
        {5, "download paused"},
        {6, "download interrupted"},
        {7, "download error"},
        {8, "installer available"},
        {9, "installer start"},
        {10, "install in progress"},
        {11, "install complete"},
        {12, "uninstaller start"},
        {13, "uninstall in progress"},
        {14, "uninstall complete"},
        {15, "error"},
        {16, "<error state unknown>"},
        {static_cast<std::uint32_t>(-1), "<error state unknown>"},
    };
    // Values 16 and 0xFFFFFFFF are cast into the enum even though no status has them, to show that
    // any out-of-range value maps to the fallback name.
    for (const auto& c : cases)
        EXPECT_STREQ(c.name, StatusName(static_cast<ProductStatus>(c.value))) << c.value;
}

// The key is compared first, and the type only breaks ties. The comparison is bytewise and
// case-sensitive, so "Z" (0x5A) sorts before "a" (0x61).
TEST(ProductKeyTest, OrdersByKeyThenTypeBytewise)
{
    EXPECT_LT(ProductKey("A", "zz"), ProductKey("B", "aa"));
    EXPECT_LT(ProductKey("A", "plugin"), ProductKey("A", "soft"));
    EXPECT_LT(ProductKey("Z", "soft"), ProductKey("a", "soft"));         // upper case sorts first
    EXPECT_LT(ProductKey("a", "soft"), ProductKey("\xC3\xA9", "soft"));  // bytes >= 0x80 after ASCII
    EXPECT_EQ(ProductKey("A", "soft"), ProductKey("A", "soft"));
    EXPECT_NE(ProductKey("A", "soft"), ProductKey("A", "Soft"));
}

TEST(ProductRecordTest, DefaultsOfANewRecord)
{
    // A new record downloads resources by default, has no uninstallers, sets uninstallerIndex to 0
    // and has an empty version.
    const ProductRecord record(ProductKey("ABC-1", "soft"));
    EXPECT_EQ(ProductKey("ABC-1", "soft"), record.GetKey());
    EXPECT_TRUE(record.getResources);
    EXPECT_FALSE(record.uninstallerAvailable);
    EXPECT_EQ(0, record.uninstallerIndex);
    EXPECT_TRUE(record.uninstallers.empty());
    EXPECT_TRUE(record.version.empty());
}
