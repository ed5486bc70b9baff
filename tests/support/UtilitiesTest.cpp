/*
 * Tests for support utilities: stlutils::join, ParentPath, CException and its throwing macro, and
 * CTiming. The CTiming tests share a fixture whose LogCapture collects the lines a timer reports
 * when it is destroyed, with their channel and level. A busy wait on platform::WallClockTicks
 * gives a known minimum elapsed time without sleeping.
 */
#include <gtest/gtest.h>

#include <iostream>
#include <list>
#include <regex>
#include <stdexcept>
#include <vector>

#include "common/LogCapture.h"
#include "platform/Clock.h"
#include "support/CException.h"
#include "support/CLog.h"
#include "support/CTiming.h"
#include "support/PathHelpers.h"
#include "support/stlutils.h"

using Veltrix::CException;
using Veltrix::CTiming;

TEST(StlUtilsTest, JoinsWithSemicolons)
{
    // join puts ";" between items with no escaping, so {"x;y","z"} and three items give the same
    // text; an empty range gives "" and two empty strings give ";".
    const std::vector<std::vector<std::string>> inputs = {
        {"a", "b", "c"}, {"only"}, {}, {"", ""}, {"x;y", "z"}};
    const std::vector<std::string> expected = {"a;b;c", "only", "", ";", "x;y;z"};
    for (size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(stlutils::join(inputs[i].begin(), inputs[i].end()), expected[i]);

    // join also takes iterators of other containers and element types, here a list of C strings.
    const std::list<const char*> words = {"p", "q"};
    EXPECT_EQ(stlutils::join(words.begin(), words.end()), "p;q");

    const std::vector<std::string> three = {"a", "b", "c"};
    // A reversed range throws std::invalid_argument.
    EXPECT_THROW(stlutils::join(three.end(), three.begin()), std::invalid_argument);
}

TEST(ParentPathTest, AnswersTheFolderPart)
{
    struct Case
    {
        const char* path;
        const char* parent;
    };
    // Backslashes become forward slashes, trailing separators are dropped, then the last component
    // and one separator before it are removed: "/a//b//" becomes "/a/". A single component or a
    // root gives "", so "/a" yields "" rather than "/".
    const Case cases[] = {
        {"/a/b/", "/a"},
        {"/a/b.html", "/a"},
        {"C:/a/b/", "C:/a"},
        {"C:\\a\\b.html", "C:/a"},
        {"mixed\\a/b", "mixed/a"},
        {"/a//b//", "/a/"},
        {"file.txt", ""},
        {"C:\\", ""},
        {"/", ""},
        {"/a", ""},
        {"", ""},
        {"rel/x", "rel"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Veltrix::ParentPath(c.path), c.parent) << c.path;
}

TEST(CExceptionTest, CarriesTheSourcePosition)
{
    // what() is the message followed by the file and line in parentheses.
    EXPECT_STREQ(CException("X", "F", 12).what(), "X(F:12)");

    // __LINE__ + 3 is the line of THROW_CEXCEPTION below; adding or removing a line between them
    // breaks the expectation.
    const int line = __LINE__ + 3;
    try
    {
        THROW_CEXCEPTION("unknown macro <x>");
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  std::string("unknown macro <x>(") + __FILE__ + ":" + std::to_string(line) + ")");
    }
}

namespace
{
// A logger that lets every line of channel "timing" through, quietly.
class TimingTest : public ::testing::Test
{
protected:
    static void WaitTicks(int64_t ticks)
    {
        // Spins on the same clock the timers read, so the elapsed time they report is at least the
        // wait.
        const int64_t until = platform::WallClockTicks() + ticks;
        while (platform::WallClockTicks() < until)
        {
        }
    }

    testcommon::LogCapture capture;
};
}  // namespace

TEST_F(TimingTest, ReportsInItsUnit)
{
    int64_t ms = 0;
    int64_t micros = 0;
    {
        CTiming inMs("Download /tmp/x", Notice, true);
        CTiming inMicros("ProcessProductInfo", Notice, false);
        EXPECT_EQ(inMs.Unit(), "ms");
        EXPECT_EQ(inMicros.Unit(), "micros");
        WaitTicks(30000);  // 3 ms by the same clock the timer reads
        // Elapsed can be read while the timer is still running.
        ms = inMs.Elapsed();
        micros = inMicros.Elapsed();
        EXPECT_GE(ms, 3);
        EXPECT_GE(micros, 3000);
        EXPECT_GE(micros, ms * 1000);
        // Elapsed does not go down between reads.
        EXPECT_GE(inMicros.Elapsed(), micros);
    }
    const std::vector<testcommon::LogLine> lines = capture.Lines();
    // Locals are destroyed in reverse order, so inMicros reports first and its line is lines[0].
    ASSERT_EQ(lines.size(), 2u);
    for (const testcommon::LogLine& line : lines)
    {
        EXPECT_EQ(line.channel, "timing") << line.text;
        EXPECT_EQ(line.level, "notice") << line.text;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0].message, m, std::regex(R"(ProcessProductInfo : (\d+) micros)")))
        << lines[0].text;
    // The value reported at destruction is at least the value read earlier.
    EXPECT_GE(std::stoll(m[1]), micros);
    ASSERT_TRUE(std::regex_match(lines[1].message, m, std::regex(R"(Download /tmp/x : (\d+) ms)")))
        << lines[1].text;
    EXPECT_GE(std::stoll(m[1]), ms);
}

TEST_F(TimingTest, OnlyInfoNoticeAndWarningReport)
{
    // Runs one level past each end to cover out-of-range values; only Info, Notice and Warning
    // produce a line.
    for (int level = Debug - 1; level <= Assert + 1; ++level)
    {
        capture.Clear();
        {
            CTiming timer("step", level, true);
        }
        const bool reports = level == Info || level == Notice || level == Warning;
        const std::vector<testcommon::LogLine> lines = capture.Lines();
        ASSERT_EQ(lines.size(), reports ? 1u : 0u) << level;
        if (reports)
        {
            EXPECT_EQ(lines[0].level, LogLevelName(level));
        }
    }
}

TEST_F(TimingTest, ReportsWhenLeftByAnException)
{
    try
    {
        // The timer's destructor reports while the exception unwinds the stack.
        CTiming timer("failing step", Warning, false);
        throw std::runtime_error("boom");
    }
    catch (const std::runtime_error&)
    {
    }
    const std::vector<testcommon::LogLine> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(std::regex_match(lines[0].message, std::regex(R"(failing step : \d+ micros)")))
        << lines[0].text;
}
