#include <gtest/gtest.h>

#include <regex>
#include <thread>
#include <vector>

#include "support/CLog.h"

namespace
{
struct Capture : ILogListener
{
    std::vector<std::string> lines;
    void OnLogLine(const std::string& line) override { lines.push_back(line); }
};

// Each test gets a fresh logger and leaves none behind.
class CLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("UPDATER_LOG");
        ::unsetenv("UPDATER_LOG_LEVEL");
        CLog::DestroyInstance();
    }
    void TearDown() override { CLog::DestroyInstance(); }
};
}  // namespace

TEST_F(CLogTest, ClosedGateAnswersFalseAndWritesNothing)
{
    Capture capture;
    CLog* log = CLog::Instance();
    log->SetListener(&capture);
    for (int level = Debug; level <= Assert; ++level)
        EXPECT_FALSE(log->ShouldLog(level, "download"));
    log->Log(Error, "never", "download");
    EXPECT_TRUE(capture.lines.empty());
}

TEST_F(CLogTest, NewChannelGetsWarningThreshold)
{
    CLog* log = CLog::Instance();
    log->SetConsoleOutput(true);
    struct Case { int level; bool passes; };
    const Case cases[] = {{Info, false}, {Debug, false}, {Notice, false}, {Warning, true},
                          {Error, true}, {Except, true}, {Assert, true}};
    for (const Case& c : cases)
        EXPECT_EQ(log->ShouldLog(c.level, "web"), c.passes) << LogLevelName(c.level);
}

TEST_F(CLogTest, LineFormatPadsAndNeverCuts)
{
    CLog* log = CLog::Instance();
    const std::string line = log->FormatLine(Warning, "hello\nworld", "a_very_long_channel_name");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m,
        std::regex(R"(\[LOG\] (\d+ *) \| (\d+ *) \| a_very_long_channel_name \| warning \| hello\nworld\n)")))
        << line;
    EXPECT_GE(m[1].length(), 6);
    EXPECT_GE(m[2].length(), 5);

    const std::string shortLine = log->FormatLine(Info, "m", "web");
    EXPECT_NE(shortLine.find(" | web             | info   | m\n"), std::string::npos) << shortLine;
}

TEST_F(CLogTest, ConcurrentFirstUseCreatesOneInstance)
{
    std::vector<std::thread> threads;
    std::vector<CLog*> seen(8, nullptr);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = CLog::Instance(); });
    for (auto& t : threads)
        t.join();
    for (CLog* p : seen)
        EXPECT_EQ(p, seen[0]);
}
