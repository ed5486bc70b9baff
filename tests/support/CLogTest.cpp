/*
 * Tests for the CLog logger and the CSingleton template it is built on: when a channel's level
 * gate opens, how lines are formatted and coloured, how environment variables turn file or console
 * output on, and that racing first calls construct one instance. Each fixture test starts from a
 * destroyed logger with UPDATER_LOG and UPDATER_LOG_LEVEL unset, so the next Instance() builds a
 * logger from that environment. Lines are observed either through a listener that records them or
 * by swapping std::cout's buffer.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <thread>
#include <vector>

#include "common/ScopedEnv.h"
#include "common/TempDir.h"
#include "support/CLog.h"
#include "support/LogChannel.h"

namespace
{
// Records each line the logger hands to its listener, in arrival order, so tests can count and
// inspect them.
struct Capture : ILogListener
{
    std::vector<std::string> lines;
    void OnLogLine(const std::string& line) override { lines.push_back(line); }
};

// Redirects std::cout into a string for the lifetime of the object.
class CoutCapture
{
public:
    // Members are initialised in declaration order, so buffer exists before its rdbuf() is handed
    // to std::cout here; swapping the two declarations would use an unconstructed stream.
    CoutCapture() : previous(std::cout.rdbuf(buffer.rdbuf())) {}
    // Restoring in the destructor means nested captures must end in reverse order, which stack
    // objects do.
    ~CoutCapture() { std::cout.rdbuf(previous); }
    std::string Text() const { return buffer.str(); }

private:
    std::ostringstream buffer;
    std::streambuf* previous;
};

// Each test gets a fresh logger built from a clean environment and leaves none behind.
class CLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both variables are removed before the logger is destroyed, so the next Instance() sees
        // neither.
        env.Set("UPDATER_LOG", std::nullopt);
        env.Set("UPDATER_LOG_LEVEL", std::nullopt);
        CLog::DestroyInstance();
    }
    // Destroying again here keeps a logger configured by this test out of the next one.
    void TearDown() override { CLog::DestroyInstance(); }

    ScopedEnv env;
};
}  // namespace

TEST_F(CLogTest, ClosedGateAnswersFalseAndWritesNothing)
{
    Capture capture;
    CoutCapture out;
    // With neither variable set, no output is on, so the gate refuses every level.
    CLog* log = CLog::Instance();
    log->SetListener(&capture);
    for (int level = Debug; level <= Assert; ++level)
        EXPECT_FALSE(log->ShouldLog(level, "download"));
    int composed = 0;
    // The callback counts how often the line is composed; zero shows a gated line builds nothing.
    kDownloadLog.Log(Error, "never", [&](std::ostream&) { ++composed; });
    EXPECT_FALSE(kDownloadLog.Enabled(Assert));
    EXPECT_EQ(composed, 0) << "a closed gate composes nothing";
    EXPECT_TRUE(capture.lines.empty());
    EXPECT_EQ(out.Text(), "");
}

TEST_F(CLogTest, GateUsesTheChannelThreshold)
{
    struct Case
    {
        std::optional<std::string> levelVariable;
        int firstPassing;  // lowest level that a new channel lets through
    };
    // The level variable is matched without regard to case ("INFO"), and an unset, empty or
    // unknown value ("loud") falls back to Warning.
    const Case cases[] = {{std::nullopt, Warning}, {"", Warning},    {"debug", Debug},
                          {"INFO", Info},          {"error", Error}, {"loud", Warning}};
    for (const Case& c : cases)
    {
        env.Set("UPDATER_LOG_LEVEL", c.levelVariable);
        // The threshold is read when the logger is created, so each case needs a new logger.
        CLog::DestroyInstance();
        CLog* log = CLog::Instance();
        // Turning console output on opens the gate; without it every level would be refused, as in
        // the first test.
        log->SetConsoleOutput(true);
        // The first question creates the entry; asking again must give the same answers.
        for (int round = 0; round < 2; ++round)
            for (int level = Debug; level <= Assert; ++level)
                EXPECT_EQ(log->ShouldLog(level, "web"), level >= c.firstPassing)
                    << c.levelVariable.value_or("(unset)") << " " << LogLevelName(level);
    }
}

TEST_F(CLogTest, ChannelComposesALineOnlyWhenItsLevelPasses)
{
    CLog* log = CLog::Instance();
    log->SetConsoleOutput(true);
    Capture capture;
    log->SetListener(&capture);
    CoutCapture out;
    // A path containing a space shows parts are written verbatim, with no quoting.
    const std::string path = "/tmp/a b";
    struct Case
    {
        int level;
        bool passes;  // the default threshold is Warning
    };
    const Case cases[] = {{Debug, false}, {Info, false}, {Notice, false}, {Warning, true}, {Error, true}};
    for (const Case& c : cases)
    {
        capture.lines.clear();
        int composed = 0;
        // Parts of different kinds, a literal, an int, a std::string and a callback writing to the
        // stream, are joined with no separators.
        kWebLog.Log(c.level, "got ", 42, " from ", path, ": ",
                    [&](std::ostream& s)
                    {
                        ++composed;
                        s << "lazy" << '!';
                    });
        EXPECT_EQ(kWebLog.Enabled(c.level), c.passes) << LogLevelName(c.level);
        EXPECT_EQ(composed, c.passes ? 1 : 0) << LogLevelName(c.level);
        ASSERT_EQ(capture.lines.size(), c.passes ? 1u : 0u) << LogLevelName(c.level);
        if (c.passes)
        {
            // Same line as CLog formats for the channel's name, parts in the order given.
            const std::string& line = capture.lines[0];
            // The channel name is padded to 16 columns: "web" plus 13 spaces.
            const std::string tail = std::string("web             | ") + LogLevelName(c.level);
            EXPECT_NE(line.find(tail), std::string::npos) << line;
            // The last " | " is the separator before the message, since this message contains
            // none.
            EXPECT_EQ(line.substr(line.rfind(" | ") + 3), "got 42 from /tmp/a b: lazy!\n") << line;
        }
    }
    // Detaches the listener before capture goes out of scope, so the logger keeps no pointer to a
    // destroyed object.
    log->SetListener(nullptr);
}

TEST_F(CLogTest, LineFormatPadsAndNeverCuts)
{
    CLog* log = CLog::Instance();
    struct Case
    {
        int level;
        const char* channel;
        const char* message;
        const char* expectedTail;  // everything after the thread field
    };
    // Traced: a channel longer than 16 characters is printed whole with no padding, "warning"
    // overruns the 6-column level field, an empty channel becomes 16 spaces, and a newline or
    // "[LOG]" inside the message is not altered by FormatLine.
    const Case cases[] = {
        {Info, "web", "m", "web             | info   | m\n"},
        {Warning, "download", "x", "download        | warning | x\n"},
        {Error, "a_very_long_channel_name", "y", "a_very_long_channel_name | error  | y\n"},
        {Assert, "install", "one\n[LOG] ## two", "install         | assert | one\n[LOG] ## two\n"},
        {Notice, "", "", "                | notice | \n"},
    };
    for (const Case& c : cases)
    {
        const std::string line = log->FormatLine(c.level, c.message, c.channel);
        std::smatch m;
        // The prefix is "[LOG] " followed by two digit fields padded with spaces, checked only for
        // their minimum widths of 6 and 5.
        ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(^\[LOG\] (\d+ *) \| (\d+ *) \| )"))) << line;
        EXPECT_GE(m[1].length(), 6) << line;
        EXPECT_GE(m[2].length(), 5) << line;
        EXPECT_EQ(line.substr(m[0].length()), c.expectedTail);
    }
}

TEST_F(CLogTest, ConsoleColoursByLevelAndAlwaysResetsAfterTheLine)
{
    struct Case
    {
        int level;
        const char* colour;
    };
    // Warning and Error get a colour prefix; Except and Assert get none but are still followed by
    // the reset.
    const Case cases[] = {{Warning, "\x1b[1;33m"}, {Error, "\x1b[1;31m"}, {Except, ""}, {Assert, ""}};
    for (const Case& c : cases)
    {
        // Nothing destroys the logger between cases, so each iteration gets the same instance with
        // a new listener and capture.
        CLog* log = CLog::Instance();
        log->SetConsoleOutput(true);
        Capture capture;
        log->SetListener(&capture);
        CoutCapture out;
        kInstallLog.Log(c.level, "text");
        ASSERT_EQ(capture.lines.size(), 1u);
        const std::string& line = capture.lines[0];
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << "listener lines carry no colour";
        // The console text is the colour prefix, the very line the listener received, then the
        // reset, so both outputs carry the same formatted text.
        EXPECT_EQ(out.Text(), c.colour + line + "\x1b[0m") << LogLevelName(c.level);
        log->SetListener(nullptr);
    }
}

TEST_F(CLogTest, EnvironmentTurnsOutputsOn)
{
    testcommon::TempDir temp{"clog"};
    const std::string path = temp.File("clog.log");

    // A file path sends output to that file only; the console capture below stays empty.
    env.Set("UPDATER_LOG", path);
    {
        CoutCapture out;
        kDownloadLog.Log(Error, "to the file");
        // Destroying the logger here, before the file is read, also makes the next Instance() read
        // UPDATER_LOG again.
        CLog::DestroyInstance();
        EXPECT_EQ(out.Text(), "");
    }
    std::ifstream file(path);
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // regex_match over the whole content shows the file holds exactly this one line.
    EXPECT_TRUE(
        std::regex_match(content, std::regex(R"(\[LOG\] .* \| download        \| error  \| to the file\n)")))
        << content;

    // "-" selects the console; the next Log creates a logger that reads this value.
    env.Set("UPDATER_LOG", "-");
    CoutCapture out;
    kDownloadLog.Log(Error, "to the console");
    EXPECT_NE(out.Text().find("\x1b[1;31m[LOG] "), std::string::npos) << out.Text();
    // The reset code follows the line's own newline.
    EXPECT_NE(out.Text().find("| to the console\n\x1b[0m"), std::string::npos) << out.Text();
}

TEST_F(CLogTest, DestroyInstanceForgetsTheOldLogger)
{
    CLog::Instance()->SetConsoleOutput(true);
    // Console output lets Error through; after DestroyInstance the new logger is built from the
    // cleared environment, so the setting does not survive.
    EXPECT_TRUE(CLog::Instance()->ShouldLog(Error, "web"));
    CLog::DestroyInstance();
    EXPECT_FALSE(CLog::Instance()->ShouldLog(Error, "web"));
}

namespace
{
// Counts constructions in an atomic because the threads below may construct concurrently.
struct Counted : CSingleton<Counted>
{
    static std::atomic<int> constructions;
    Counted() { ++constructions; }
};
std::atomic<int> Counted::constructions{0};
}  // namespace

TEST(CSingletonTest, ConcurrentFirstUseConstructsOnce)
{
    std::atomic<bool> go{false};
    std::vector<Counted*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back(
            [&, i]
            {
                // Every thread spins until go is set, so all eight calls to Instance() start as
                // nearly together as possible.
                while (!go.load())
                    std::this_thread::yield();
                seen[i] = Counted::Instance();
            });
    go = true;
    for (auto& t : threads)
        t.join();
    for (Counted* p : seen)
        EXPECT_EQ(p, seen[0]);
    // Eight racing first calls produced one construction and one shared pointer.
    EXPECT_EQ(Counted::constructions.load(), 1);

    // After DestroyInstance the next Instance() constructs again, giving a count of 2; the final
    // destroy leaves no instance behind.
    Counted::DestroyInstance();
    EXPECT_NE(Counted::Instance(), nullptr);
    EXPECT_EQ(Counted::constructions.load(), 2);
    Counted::DestroyInstance();
}
