/*
 * Checks that ParseVersion packs a dotted version into 64 bits, 16 bits per piece with the first
 * piece highest, and returns 0 for text it rejects.
 */
#include <gtest/gtest.h>

#include "ParseVersion.h"

using Veltrix::UpdateManager::ParseVersion;

TEST(ParseVersionTest, PacksUpToFourPiecesOrAnswersZero)
{
    struct Case
    {
        const char* text;
        std::uint64_t expected;
    };
    // Pieces past the fourth are ignored even when not numeric. A single piece, a value over
    // 65535, a sign, a space or an empty piece gives 0.
    const Case cases[] = {
        {"1.2", (1ull << 48) | (2ull << 32)},
        {"1.2.0.0", (1ull << 48) | (2ull << 32)},
        {"1.2.3.4", (1ull << 48) | (2ull << 32) | (3ull << 16) | 4},
        {"1.2.3.4.5.x", (1ull << 48) | (2ull << 32) | (3ull << 16) | 4},
        {"65535.65535.65535.65535", 0xFFFFFFFFFFFFFFFFull},
        {"007.01", (7ull << 48) | (1ull << 32)},
        {"0.0", 0},
        {"5", 0},
        {"", 0},
        {"not_installed", 0},
        {"1.65536", 0},
        {"1.99999999999999999999", 0},
        {"1.2b", 0},
        {"1.-2", 0},
        {"1.+2", 0},
        {"1. 2", 0},
        {"1..2", 0},
        {"1.2.", 0},
        {".1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseVersion(c.text), c.expected) << '"' << c.text << '"';

    // Packing keeps numeric order, so "1.10" ranks above "1.9".
    EXPECT_GT(ParseVersion("1.10"), ParseVersion("1.9"));
    EXPECT_GT(ParseVersion("2.0"), ParseVersion("1.65535.65535.65535"));
}
