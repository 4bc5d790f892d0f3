/*
 * Checks what GameLogger writes to its file and what it passes to the engine log. The fixture
 * installs a manual clock and points the data path at a temporary directory; both must be set
 * before Init, which derives the file name from them. Tests of the file call Init, log and read
 * the whole file back, while others capture engine log entries and some of these need no Init. The
 * logger's state is static, so TearDown shuts it down after each test.
 */
#include "app/GameLogger.h"
#include "engine/core/Application.h"
#include "engine/services/ManualTimeService.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace hk
{
namespace
{
using engine::LogType;
namespace fs = std::filesystem;

class GameLoggerTest : public testing::Test
{
protected:
    // SetClock builds its times in UTC, so the process time zone is pinned to UTC too; otherwise
    // the hour in the file name could depend on the machine.
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        m_clock = std::make_shared<engine::ManualTimeService>();
        engine::TimeService::Install(m_clock);
        SetClock(2026, 3, 4, 13, 5, 9);
        engine::Application::SetPaths(m_dir.str(), m_dir.str() + "/StreamingAssets", m_dir.str() + "/data");
    }

    void TearDown() override
    {
        // The logger is shut down while the manual clock is still installed, and only then is the
        // clock withdrawn.
        GameLogger::Shutdown();
        engine::TimeService::Install(nullptr);
    }

    void SetClock(int y, int mo, int d, int h, int mi, int s)
    {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0, so March 2026 is stored as 126 and 2.
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        m_clock->SetNow(engine::TimeService::Clock::from_time_t(::timegm(&t)));
    }

    // Reads the file named by the static path, so it needs an earlier Init and follows the path
    // when Init sets a new one.
    std::string FileText() const { return test::ReadFile(GameLogger::s_logFileSavePath); }

    test::TempDir m_dir;
    std::shared_ptr<engine::ManualTimeService> m_clock;
};

TEST_F(GameLoggerTest, FileNameUsesTheTwelveHourClockAndRunsOfTheSameHourShareIt)
{
    GameLogger::Init();
    // The doubled slash is part of the stored path and is compared as it stands; the normalised
    // comparison at the end shows that it names the same file.
    EXPECT_EQ(GameLogger::s_logFileSavePath, m_dir.str() + "/data/gamelog//output_20260304010509.txt");
    GameLogger::Log("afternoon run");
    GameLogger::Shutdown();

    // 01:05:09 gives the same 010509 as 13:05:09 did, so this Init must append to the existing
    // file rather than empty it.
    SetClock(2026, 3, 4, 1, 5, 9);
    GameLogger::Init();
    EXPECT_EQ(GameLogger::s_logFileSavePath, m_dir.str() + "/data/gamelog//output_20260304010509.txt");
    GameLogger::Log("night run");
    EXPECT_EQ(FileText(), "afternoon run\nnight run\n");
    EXPECT_EQ(fs::path(GameLogger::s_logFileSavePath).lexically_normal(),
              fs::path(m_dir.str() + "/data/gamelog/output_20260304010509.txt"));
}

TEST_F(GameLoggerTest, OnlyErrorsAndExceptionsCarryTheirStackTrace)
{
    GameLogger::Init();
    struct Case
    {
        LogType type;
        const char* expected;
    };
    const Case cases[] = {
        {LogType::Error, "m\ntrace\n"}, {LogType::Exception, "m\ntrace\n"},
        {LogType::Assert, "m\n"},       {LogType::Warning, "m\n"},
        {LogType::Log, "m\n"},
    };
    // Grows with each case because the file is never cleared between them; comparing the whole
    // text also proves that earlier entries were left alone.
    std::string expected;
    for (const auto& c : cases)
    {
        GameLogger::OnLogCallBack("m", "trace", c.type);
        expected += c.expected;
        EXPECT_EQ(FileText(), expected) << static_cast<int>(c.type);
    }
    // Nothing remains in the pending text once the entries are in the file.
    EXPECT_TRUE(GameLogger::s_logStr.empty());
}

TEST_F(GameLoggerTest, EntriesFromTheEngineLogReachTheFileInOrder)
{
    // This entry comes before Init and must stay out of the file, as the find below confirms.
    engine::Debug::Log("before init");
    GameLogger::Init();
    GameLogger::Log("info");
    GameLogger::LogWarning("careful");
    engine::Debug::LogError("engine fault");
    std::string text = FileText();
    EXPECT_EQ(text.find("before init"), std::string::npos);
    // rfind with position 0 can match only at the start, so this is a prefix test: nothing may
    // stand before or between the three lines.
    EXPECT_EQ(text.rfind("info\ncareful\nengine fault\n", 0), 0u) << text;
    // The error's native stack trace follows it.
    EXPECT_GT(text.size(), std::string("info\ncareful\nengine fault\n").size() + 1);
}

TEST_F(GameLoggerTest, ColourVariantsAndAssert)
{
    GameLogger::Init();
    GameLogger::Log("same");
    GameLogger::LogGreen("same");
    GameLogger::LogWithColor("same", "red");
    EXPECT_EQ(FileText(), "same\nsame\nsame\n");

    // The capture starts after the calls above, so its list is empty until the failing Assert adds
    // its one error.
    test::LogCapture log;
    EXPECT_TRUE(GameLogger::Assert(true, "never"));
    EXPECT_TRUE(log.entries().empty());
    EXPECT_FALSE(GameLogger::Assert(false, "broken invariant"));
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].type, LogType::Error);
    EXPECT_EQ(log.entries()[0].condition, "broken invariant");
    // A value that is not text comes back unchanged, with its type kept.
    EXPECT_EQ(GameLogger::FmtColor("red", 42), 42);
}

TEST_F(GameLoggerTest, CompositeFormats)
{
    test::LogCapture log;
    GameLogger::LogFormat("{1} after {0}", "first", 2);
    GameLogger::LogFormatWithColor("{0}%", "green", 50);
    // A malformed format must not throw out of a logging call: the raw format is logged with the
    // error appended.
    GameLogger::LogFormat("unclosed {0", 1);
    GameLogger::LogFormat("{0} [{1,4}] {2:N1} {{}}", true, 7, 1234.56);
    ASSERT_EQ(log.entries().size(), 4u);
    EXPECT_EQ(log.entries()[0].condition, "2 after first");
    EXPECT_EQ(log.entries()[1].condition, "50%");
    EXPECT_EQ(log.entries()[2].condition.rfind("unclosed {0 (format error:", 0), 0u);
    EXPECT_EQ(log.entries()[3].condition, "True [   7] 1,234.6 {}");
}

TEST_F(GameLoggerTest, OtherThreadsReachTheFileOnTheNextFlush)
{
    GameLogger::Init();
    // The join ensures that the worker's call has finished, so the empty file below shows an entry
    // held back, not one still on its way.
    std::thread([] { GameLogger::Log("from a worker"); }).join();
    EXPECT_EQ(FileText(), "");
    engine::Debug::FlushPending();
    EXPECT_EQ(FileText(), "from a worker\n");
}

TEST_F(GameLoggerTest, AnUnwritableLogFolderIsReportedOnceAndTheRunGoesOn)
{
    // A plain file occupies the folder's name, so the folder cannot be created.
    test::WriteFile(m_dir.path() / "data" / "gamelog", "a file where the folder should be");
    test::LogCapture log;
    GameLogger::Init();
    GameLogger::Log("one");
    GameLogger::LogError("two");
    // Init and two log calls could each report the failure; just one report may appear.
    std::size_t reports = 0;
    for (const auto& e : log.entries())
        reports += e.condition.find("GameLogger: cannot write the log file") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1u);
    EXPECT_TRUE(log.Contains("two"));
}
} // namespace
} // namespace hk
