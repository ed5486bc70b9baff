/*
 * Checks DownloadFileName against a table of URLs and the fallback name it must return when the
 * last path piece is unusable, and checks that an unusable fallback is rewritten too.
 */
#include <gtest/gtest.h>

#include "DownloadFileName.h"

using Veltrix::UpdateManager::DownloadFileName;

TEST(DownloadFileName, TakesTheLastPieceOfThePathOrFallsBackToASafeName)
{
    struct Case
    {
        const char* url;
        const char* expected;
    };
    // The name comes from the path only. Query and fragment are dropped before the last "/" is
    // looked for, so the "/" inside "?token=1/2" does not count, and a host with no path yields
    // the fallback.
    const Case cases[] = {
        {"https://dl.example.com/a/b/setup.exe", "setup.exe"},
        {"https://dl.example.com/setup.exe?token=1/2#part/3", "setup.exe"},
        {"setup.exe", "setup.exe"},                                   // no "/" at all: the whole text
        {"dl.example.com/files/setup.zip", "setup.zip"},              // no scheme
        {"https://dl.example.com/a%2F..%2Fb.exe", "a%2F..%2Fb.exe"},  // escapes stay escapes
        {"https://dl.example.com/a/b/", "soft_SKU_1"},                // empty piece
        {"https://dl.example.com", "soft_SKU_1"},                     // no path: not the host name
        {"https://dl.example.com/a/..", "soft_SKU_1"},
        {"https://dl.example.com/a/.", "soft_SKU_1"},
        {"https://dl.example.com/a/..?x=1", "soft_SKU_1"},
        {"https://dl.example.com/a/set\tup.exe", "soft_SKU_1"},       // control character
        {"https://dl.example.com/a/..\\..\\evil.exe", "soft_SKU_1"},  // backslash is a separator elsewhere
        {"", "soft_SKU_1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DownloadFileName(c.url, "soft_SKU_1"), c.expected) << c.url;
}

TEST(DownloadFileName, FallbackIsMadeSafeToo)
{
    // Path separators in the fallback become "_", and a fallback that is empty or "..", which
    // leaves nothing usable, gives "download".
    EXPECT_EQ(DownloadFileName("https://h/", "soft_../../etc"), "soft_.._.._etc");
    EXPECT_EQ(DownloadFileName("https://h/", ".."), "download");
    EXPECT_EQ(DownloadFileName("https://h/", ""), "download");
}
