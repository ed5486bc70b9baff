#include <gtest/gtest.h>

#include "ByteRange.h"

using Veltrix::ResourcesServer::ByteRange;
using Kind = ByteRange::Kind;

namespace
{
struct RangeCase
{
    const char* header;
    std::uint64_t size;
    Kind kind;
    std::uint64_t first;
    std::uint64_t last;
};

const RangeCase kCases[] = {
    {"", 100, Kind::Whole, 0, 0},
    {"bytes=0-9", 100, Kind::Partial, 0, 9},
    {"bytes=90-", 100, Kind::Partial, 90, 99},
    {"bytes=90-500", 100, Kind::Partial, 90, 99},  // last clamped to the end
    {"bytes=-10", 100, Kind::Partial, 90, 99},     // suffix
    {"bytes=-500", 100, Kind::Partial, 0, 99},     // suffix longer than the file
    {"BYTES=5-5", 100, Kind::Partial, 5, 5},
    {"bytes=99-", 100, Kind::Partial, 99, 99},
    {"bytes=100-", 100, Kind::Unsatisfiable, 0, 0},  // resume of a complete file
    {"bytes=100-200", 100, Kind::Unsatisfiable, 0, 0},
    {"bytes=99999999999999999999999-", 100, Kind::Unsatisfiable, 0, 0},  // saturates, no wrap
    {"bytes=-0", 100, Kind::Unsatisfiable, 0, 0},
    {"bytes=0-", 0, Kind::Unsatisfiable, 0, 0},  // nothing to send of an empty file
    {"bytes=-5", 0, Kind::Unsatisfiable, 0, 0},
    {"bytes=9-5", 100, Kind::Whole, 0, 0},      // malformed ranges are ignored
    {"bytes=0-1,5-6", 100, Kind::Whole, 0, 0},  // several ranges: whole file
    {"bytes=a-", 100, Kind::Whole, 0, 0},
    {"bytes=-", 100, Kind::Whole, 0, 0},
    {"bytes=+5-", 100, Kind::Whole, 0, 0},
    {"items=0-5", 100, Kind::Whole, 0, 0},
};
}  // namespace

TEST(ByteRangeTest, ParsesTheCasesOfTheTable)
{
    for (const RangeCase& c : kCases)
    {
        SCOPED_TRACE(std::string("Range: ") + c.header + " size " + std::to_string(c.size));
        ByteRange range = ByteRange::Parse(c.header, c.size);
        EXPECT_EQ(range.kind, c.kind);
        if (c.kind == Kind::Partial)
        {
            EXPECT_EQ(range.first, c.first);
            EXPECT_EQ(range.last, c.last);
        }
    }
}
