#include "engine/services/ManualTimeService.h"
#include "timing/TimerThread.h"

#include <gtest/gtest.h>
#include <thread>

namespace hk
{
namespace
{
using std::chrono::milliseconds;

class TimerThreadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_clock = std::make_shared<engine::ManualTimeService>();
        engine::TimeService::Install(m_clock);
        timers().Reset();
        timers().Init();
    }
    void TearDown() override
    {
        timers().Reset();
        engine::TimeService::Install(nullptr);
    }

    static TimerThread& timers() { return TimerThread::instance(); }
    std::uint32_t LoopsLeft(std::uint32_t id)
    {
        TagTimer t;
        return timers().FindEntry(id, t) ? t.loopTimes : 0;
    }
    bool Has(std::uint32_t id)
    {
        TagTimer t;
        return timers().FindEntry(id, t);
    }

    std::shared_ptr<engine::ManualTimeService> m_clock;
};

TEST_F(TimerThreadTest, InitStartsTheOneSecondTimerInSlotZero)
{
    ASSERT_EQ(timers().EntryCount(), 1u);
    TagTimer t;
    ASSERT_TRUE(timers().FindEntry(0, t));
    EXPECT_TRUE(t.isForever);
    EXPECT_EQ(t.loopTimes, 999u);
    EXPECT_EQ(t.dueTime, 1000);
    EXPECT_EQ(t.tmrIndex, 0u);
    EXPECT_TRUE(timers().SlotTaken(0));

    timers().SetTimer_Loop(0, 50, {});
    ASSERT_TRUE(timers().FindEntry(0, t));
    EXPECT_EQ(t.dueTime, 1000);
    EXPECT_EQ(timers().SlotsTaken(), 1u);

    // The repeating timer keeps its slot and entry through its expiries.
    m_clock->Advance(milliseconds(5500));
    EXPECT_TRUE(Has(0));
    EXPECT_TRUE(timers().SlotTaken(0));
}

TEST_F(TimerThreadTest, CountedTimerExpiresItsCountThenLeaves)
{
    timers().SetTimer_NTims(7, 200, 3, {std::any(42)});
    m_clock->Advance(milliseconds(199));
    EXPECT_EQ(LoopsLeft(7), 3u);
    m_clock->Advance(milliseconds(1));
    EXPECT_EQ(LoopsLeft(7), 2u);
    m_clock->Advance(milliseconds(200));
    EXPECT_EQ(LoopsLeft(7), 1u);
    m_clock->Advance(milliseconds(199));
    EXPECT_TRUE(Has(7));
    m_clock->Advance(milliseconds(1));
    EXPECT_FALSE(Has(7));
    // Only the one-second timer holds a slot: the follow-up timers gave theirs back.
    EXPECT_EQ(timers().SlotsTaken(), 1u);
}

TEST_F(TimerThreadTest, CountsOfZeroAndOneGiveOneExpiry)
{
    for (std::uint32_t n : {0u, 1u})
    {
        timers().SetTimer_NTims(7, 200, n, {});
        EXPECT_TRUE(Has(7));
        m_clock->Advance(milliseconds(200));
        EXPECT_FALSE(Has(7)) << n;
        EXPECT_EQ(timers().SlotsTaken(), 1u) << n;
    }
    timers().SetTimer_Once(8, 500, {});
    m_clock->Advance(milliseconds(500));
    EXPECT_FALSE(Has(8));
}

TEST_F(TimerThreadTest, OnceOnACountedTimerAddsAnExpiry)
{
    timers().SetTimer_NTims(7, 200, 3, {});
    m_clock->Advance(milliseconds(200)); // two left
    ASSERT_EQ(LoopsLeft(7), 2u);
    timers().SetTimer_Once(7, 500, {});
    EXPECT_EQ(LoopsLeft(7), 3u);
    EXPECT_EQ(timers().SlotsTaken(), 3u); // one-second, the re-armed timer, the extra one-shot

    // Three more expiries: the re-armed timers at 400 and 600 ms and the extra one at 700 ms.
    m_clock->Advance(milliseconds(200));
    EXPECT_EQ(LoopsLeft(7), 2u);
    m_clock->Advance(milliseconds(200));
    EXPECT_EQ(LoopsLeft(7), 1u);
    m_clock->Advance(milliseconds(100));
    EXPECT_FALSE(Has(7));
    // The timer re-armed at 600 ms is still pending; its expiry finds no entry and frees its slot.
    EXPECT_EQ(timers().SlotsTaken(), 2u);
    m_clock->Advance(milliseconds(100));
    EXPECT_FALSE(Has(7));
    EXPECT_EQ(timers().SlotsTaken(), 1u);
}

TEST_F(TimerThreadTest, OnceOnARepeatingTimerChangesNothing)
{
    timers().SetTimer_Loop(3, 100, {});
    timers().SetTimer_Once(3, 10, {});
    EXPECT_EQ(timers().SlotsTaken(), 2u);
    EXPECT_EQ(LoopsLeft(3), 999u);
}

TEST_F(TimerThreadTest, KillStopsEveryPendingTimerOfTheId)
{
    timers().SetTimer_NTims(7, 200, 3, {});
    timers().SetTimer_Once(7, 50, {});
    timers().KillTimer(7);
    EXPECT_FALSE(Has(7));
    EXPECT_EQ(timers().SlotsTaken(), 1u);

    // A later entry of the same id is not reached by the killed timers.
    timers().SetTimer_NTims(7, 1000, 2, {});
    m_clock->Advance(milliseconds(500));
    EXPECT_EQ(LoopsLeft(7), 2u);
    timers().KillTimer(7);
    timers().KillTimer(7); // not in the table: nothing happens
    EXPECT_EQ(timers().EntryCount(), 1u);
}

TEST_F(TimerThreadTest, AnExpiryForAKilledEntryDoesNothing)
{
    timers().SetTimer_NTims(7, 200, 3, {});
    timers().KillTimer(7);
    // The expiry handler is reached directly, as a platform timer already under way would.
    timers().OnEventTimer(TagTimerEvent{7, {}});
    EXPECT_FALSE(Has(7));
    EXPECT_EQ(timers().EntryCount(), 1u);
}

TEST_F(TimerThreadTest, FullTableMakesSetOperationsNoOps)
{
    for (std::uint32_t id = 1; id < TimerThread::MAX_TMR_EVENT; ++id)
        timers().SetTimer_Loop(id, 60000, {});
    ASSERT_EQ(timers().SlotsTaken(), TimerThread::MAX_TMR_EVENT);
    timers().SetTimer_Once(20000, 10, {});
    timers().SetTimer_NTims(20001, 10, 2, {});
    timers().SetTimer_Loop(20002, 10, {});
    EXPECT_FALSE(Has(20000));
    EXPECT_FALSE(Has(20001));
    EXPECT_FALSE(Has(20002));
    EXPECT_EQ(timers().EntryCount(), TimerThread::MAX_TMR_EVENT);

    timers().KillTimer(5);
    timers().SetTimer_Once(20000, 10, {});
    TagTimer t;
    ASSERT_TRUE(timers().FindEntry(20000, t));
    EXPECT_EQ(t.tmrIndex, 5u);
}

TEST_F(TimerThreadTest, BeforeInitNothingIsAdded)
{
    timers().Reset();
    timers().SetTimer_Once(1, 10, {});
    EXPECT_EQ(timers().EntryCount(), 0u);
}

TEST_F(TimerThreadTest, ExpiriesOnAnotherThreadAndCallsFromThisOneDoNotInterleave)
{
    // The clock advances on a worker thread, as the platform's timer threads would fire,
    // while this thread keeps setting and killing timers.
    std::thread worker(
        [this]
        {
            for (int i = 0; i < 200; ++i)
                m_clock->Advance(milliseconds(10));
        });
    for (std::uint32_t i = 0; i < 200; ++i)
    {
        timers().SetTimer_NTims(100 + i % 7, 10, 3, {});
        if (i % 3 == 0)
            timers().KillTimer(100 + (i + 1) % 7);
    }
    worker.join();
    m_clock->Advance(milliseconds(100));
    EXPECT_EQ(timers().EntryCount(), 1u);
    EXPECT_EQ(timers().SlotsTaken(), 1u);
}
} // namespace
} // namespace hk
