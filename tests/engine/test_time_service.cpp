/*
 * Checks clock and timer behaviour against two services: a manual one whose time moves when a test
 * says so, and the real one with its worker threads. The manual tests start timers, move time with
 * Advance and compare what the callbacks recorded with exact values. The real-time tests can't
 * know the moment of an expiry, so they wait on a signal and then release the service, which joins
 * its workers, before they count. Dropping a handle cancels its timer, so a test keeps the handle
 * for as long as the timer should live.
 */
#include "engine/services/ManualTimeService.h"
#include "engine/services/TimeService.h"
#include "support/TestSupport.h"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace hk::engine
{
namespace
{
using namespace std::chrono;
using namespace std::chrono_literals;
using Clock = TimeService::Clock;

// A default-constructed ManualTimeService starts at this instant, and the tests rely on that when
// they turn Now() into an offset.
const Clock::time_point START = sys_days(year(2024) / January / 1);

// The cast cuts off fractions of a millisecond. Nothing is lost here, because the callers move the
// clock in whole milliseconds.
milliseconds SinceStart(ManualTimeService& time)
{
    return duration_cast<milliseconds>(time.Now() - START);
}

TEST(ManualTimeService, OneShotFiresOnceAtItsDueTimeWithTheClockAtThatTime)
{
    ManualTimeService time;
    std::vector<milliseconds> fired;
    // A period of 0 makes this a one-shot. The callback reads the clock itself, so the test sees
    // the time during the callback and not the time at which Advance ends.
    auto timer = time.StartTimer(1000ms, 0ms, [&] { fired.push_back(SinceStart(time)); });

    time.Advance(999ms);
    EXPECT_TRUE(fired.empty());
    time.Advance(1ms);
    // The long step must not fire the timer again. The clock ends at 999 + 1 + 5000 = 6000 ms,
    // while the single recorded entry stays at 1000 ms.
    time.Advance(5000ms);
    EXPECT_EQ(fired, std::vector<milliseconds>{1000ms});
    EXPECT_EQ(SinceStart(time), 6000ms);
    EXPECT_EQ(time.PendingTimers(), 0u);
}

TEST(ManualTimeService, PeriodicTimerFiresAtDueThenEveryPeriodWithoutDrift)
{
    ManualTimeService time;
    std::vector<milliseconds> fired;
    auto timer = time.StartTimer(1ms, 5000ms, [&] { fired.push_back(SinceStart(time)); });

    time.Advance(15001ms); // one call covering four expiries
    EXPECT_EQ(fired, (std::vector<milliseconds>{1ms, 5001ms, 10001ms, 15001ms}));
    // This brings the clock to 20000 ms, one millisecond short of the fifth expiry at 15001 + 5000
    // = 20001.
    time.Advance(4999ms);
    EXPECT_EQ(fired.size(), 4u);
    time.Advance(1ms);
    EXPECT_EQ(fired.back(), 20001ms);
    EXPECT_EQ(time.PendingTimers(), 1u);
}

TEST(ManualTimeService, TimersFireInDueOrderAndInStartOrderWhenDueTogether)
{
    ManualTimeService time;
    std::vector<std::string> order;
    std::vector<std::unique_ptr<TimerHandle>> timers;
    // The rows are not in due order and two of them share 200 ms, so the result shows both rules:
    // the earliest due time goes first, and start order settles a tie.
    const std::vector<std::pair<std::string, milliseconds>> table = {
        {"c300", 300ms}, {"a100", 100ms}, {"b200-first", 200ms}, {"b200-second", 200ms}, {"z0", 0ms}};
    // The handles go into `timers` because a dropped handle would cancel its timer before Advance.
    // The init capture gives each callback its own copy of the name.
    for (const auto& [name, due] : table)
        timers.push_back(time.StartTimer(due, 0ms, [&order, n = name] { order.push_back(n); }));

    time.Advance(1000ms);
    EXPECT_EQ(order, (std::vector<std::string>{"z0", "a100", "b200-first", "b200-second", "c300"}));
}

TEST(ManualTimeService, TimerStartedFromACallbackFiresInTheSameAdvanceWhenDue)
{
    ManualTimeService time;
    std::vector<std::pair<std::string, milliseconds>> fired;
    // These live outside the callback that fills them. As locals of that callback they would be
    // destroyed when it returns, and both new timers would be cancelled.
    std::unique_ptr<TimerHandle> inner, late;
    auto outer =
        time.StartTimer(100ms, 0ms,
                        [&]
                        {
                            fired.emplace_back("outer", SinceStart(time));
                            // Started with the clock at 100 ms, so it is due at 150, still within
                            // the Advance that ends at 200.
                            inner = time.StartTimer(50ms, 0ms, [&] { fired.emplace_back("inner", SinceStart(time)); });
                            // Due at 5100 ms, beyond the end of the Advance, so this is the one
                            // timer still pending.
                            late = time.StartTimer(5000ms, 0ms, [&] { fired.emplace_back("late", SinceStart(time)); });
                        });

    time.Advance(200ms);
    EXPECT_EQ(fired, (std::vector<std::pair<std::string, milliseconds>>{{"outer", 100ms}, {"inner", 150ms}}));
    EXPECT_EQ(time.PendingTimers(), 1u);
}

TEST(ManualTimeService, CancelStopsExpiriesFromOutsideAndInsideCallbacks)
{
    ManualTimeService time;
    int before = 0, self = 0, other = 0, dropped = 0;
    auto cancelledEarly = time.StartTimer(100ms, 0ms, [&] { ++before; });
    cancelledEarly->Cancel();
    cancelledEarly->Cancel(); // twice is harmless

    std::unique_ptr<TimerHandle> selfCancelling;
    selfCancelling = time.StartTimer(10ms, 10ms,
                                     [&]
                                     {
                                         // Expiries come at 10, 20 and 30 ms. The third cancels
                                         // the timer from inside its own callback, and the rest of
                                         // the 1000 ms adds no more.
                                         if (++self == 3)
                                             selfCancelling->Cancel();
                                     });
    // Due at the same time as the canceller, but started after it: never runs.
    std::unique_ptr<TimerHandle> victim;
    // `victim` is still null here. The callback captures it by reference and reads it at 50 ms,
    // after the next line has filled it.
    auto canceller = time.StartTimer(50ms, 0ms, [&] { victim->Cancel(); });
    victim = time.StartTimer(50ms, 0ms, [&] { ++other; });
    // The returned handle is a temporary that dies at the end of this statement, which cancels the
    // timer long before its 20 ms are up.
    time.StartTimer(20ms, 0ms, [&] { ++dropped; }); // handle dropped at once

    time.Advance(1000ms);
    EXPECT_EQ(before, 0);
    EXPECT_EQ(self, 3);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(time.PendingTimers(), 0u);
}

TEST(ManualTimeService, CancelReleasesTheCallbackAndHandlesMayOutliveTheService)
{
    // The use count shows who still holds a callback: each live copy of a lambda that captured the
    // token adds one to the test's own reference.
    auto token = std::make_shared<int>(0);
    std::unique_ptr<TimerHandle> handle;
    {
        ManualTimeService time;
        handle = time.StartTimer(10ms, 0ms, [token] {});
        EXPECT_EQ(token.use_count(), 2);
        handle->Cancel();
        // Cancel must let go of the callback at once, though both the handle and the service still
        // exist.
        EXPECT_EQ(token.use_count(), 1);
        handle = time.StartTimer(10ms, 0ms, [token] {});
    }
    // The second timer was never cancelled, so its callback has to go with the service even while
    // the handle remains. The Cancel that follows then has no service to reach and must do
    // nothing.
    EXPECT_EQ(token.use_count(), 1); // the service took its timers along
    handle->Cancel();
}

// A released callback may hold the last handle of another timer, which then cancels itself.
TEST(ManualTimeService, CallbacksOwningOtherTimersAreReleasedWithoutDeadlock)
{
    int innerFired = 0;
    auto time = std::make_unique<ManualTimeService>();
    // Three owners share this handle at first: the local pointer and the two callbacks below.
    // After the reset and the cancel, the callback of `firesOnce` is the last one.
    std::shared_ptr<TimerHandle> inner = time->StartTimer(1000ms, 0ms, [&] { ++innerFired; });
    auto firesOnce = time->StartTimer(10ms, 0ms, [owned = inner] {});
    auto cancelled = time->StartTimer(10ms, 0ms, [owned = inner] {});
    std::shared_ptr<TimerHandle> pendingAtEnd = time->StartTimer(5000ms, 0ms, [] {});
    auto keptUntilEnd = time->StartTimer(9000ms, 0ms, [owned = pendingAtEnd] {});
    inner.reset();
    pendingAtEnd.reset();
    cancelled->Cancel();
    time->Advance(10ms); // the one-shot goes, and with it the last handle of `inner`
    // The timers due at 5000 and 9000 ms remain. `inner` is gone because its last handle was
    // destroyed along with the fired callback. A service that destroyed callbacks while holding a
    // non-recursive lock would hang at that point, as the handle calls back into it to cancel.
    EXPECT_EQ(time->PendingTimers(), 2u);
    // The clock reaches 2010 ms, past the 1000 ms at which `inner` would have fired had it not
    // been cancelled.
    time->Advance(2000ms);
    EXPECT_EQ(innerFired, 0);
    time.reset(); // releases the callback that holds the last handle of `pendingAtEnd`
}

TEST(ManualTimeService, SetNowMovesTheWallClockWithoutFiringTimers)
{
    ManualTimeService time;
    int fired = 0;
    auto timer = time.StartTimer(1000ms, 0ms, [&] { ++fired; });
    // The jump passes far beyond the timer's due time, yet the timer neither fires nor loses its
    // wait: it still needs the full 1000 ms of Advance below.
    time.SetNow(START + hours(48));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(time.Now(), START + hours(48));
    time.Advance(1000ms);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(time.Now(), START + hours(48) + 1000ms);
}

TEST(ManualTimeService, NowTicksCountsHundredNanosecondsSinceYearOne)
{
    // A tick is 100 ns, and a remainder is dropped: 199 ns past the epoch counts as one tick. In
    // the last row 1500 ms adds 15,000,000 ticks.
    const std::vector<std::pair<Clock::time_point, std::int64_t>> table = {
        {Clock::time_point{}, 621'355'968'000'000'000},
        {Clock::time_point{} + nanoseconds(199), 621'355'968'000'000'001},
        {START, 638'396'640'000'000'000},
        {START + 1500ms, 638'396'640'015'000'000},
    };
    for (const auto& [now, ticks] : table)
    {
        ManualTimeService time(now);
        EXPECT_EQ(time.NowTicks(), ticks);
    }
}

TEST(ManualTimeService, FailingCallbackIsLoggedAndItsPeriodicTimerGoesOn)
{
    test::LogCapture log;
    ManualTimeService time;
    int calls = 0;
    auto timer = time.StartTimer(10ms, 10ms,
                                 [&]
                                 {
                                     // The first expiry, at 10 ms, throws. Those at 20 and 30 ms
                                     // must still come, which gives three calls but a single
                                     // logged exception.
                                     if (++calls == 1)
                                         throw std::runtime_error("boom");
                                 });
    time.Advance(30ms);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(log.Contains("Timer callback failed: boom"));
    EXPECT_EQ(log.Count(LogType::Exception), 1u);
}

TEST(ManualTimeService, TimersStartedAndCancelledFromOtherThreadsWhileAdvancing)
{
    ManualTimeService time;
    std::atomic<int> fired{0};
    constexpr int PER_THREAD = 200;
    std::vector<std::thread> threads;
    std::mutex handlesMutex;
    std::vector<std::unique_ptr<TimerHandle>> kept;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < PER_THREAD; ++i)
                {
                    auto handle = time.StartTimer(1ms, 0ms, [&] { ++fired; });
                    if (i % 2 == 0)
                    {
                        // Four threads append to `kept`, so the vector needs its own lock. The
                        // service gets none from the test, as its thread safety is what is being
                        // tried.
                        std::lock_guard lock(handlesMutex);
                        kept.push_back(std::move(handle));
                    }
                    // odd ones are cancelled by dropping the handle, maybe after they fired
                }
            });
    }
    for (int i = 0; i < 100; ++i)
        time.Advance(1ms);
    for (auto& t : threads)
        t.join();
    // A thread may start timers after the last Advance of the loop. With the threads joined, one
    // more millisecond makes those due too.
    time.Advance(1ms);
    // Each thread keeps the handles of its 100 even rounds, so at least 400 timers must fire. The
    // 400 dropped ones may fire before their handle goes, hence a range up to 800 and not an exact
    // count.
    EXPECT_GE(fired.load(), 4 * PER_THREAD / 2);
    EXPECT_LE(fired.load(), 4 * PER_THREAD);
    EXPECT_EQ(time.PendingTimers(), 0u);
}

TEST(TimeServiceRegistry, InstalledServiceReplacesTheRealOneUntilRemoved)
{
    auto manual = std::make_shared<ManualTimeService>();
    TimeService::Install(manual);
    EXPECT_EQ(&TimeService::Get(), manual.get());
    EXPECT_EQ(TimeService::Get().NowTicks(), 638'396'640'000'000'000);
    // Installing null brings the real service back. Without it the manual clock would stay
    // installed for tests that run later in the same process.
    TimeService::Install(nullptr);
    EXPECT_EQ(&TimeService::Get(), TimeService::Real().get());
    EXPECT_EQ(TimeService::Real(), TimeService::Real());
}

TEST(RealTimeService, WallClockFollowsTheSystemClock)
{
    auto time = TimeService::CreateReal();
    const auto before = Clock::now();
    const auto now = time->Now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, Clock::now());
    using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;
    // Rounding down matches the whole ticks that NowTicks returns. As `before` was taken earlier,
    // its tick count can't be above the later reading unless the system clock is set back.
    const std::int64_t earliest = floor<Ticks>(before.time_since_epoch()).count() + 621'355'968'000'000'000;
    EXPECT_GE(time->NowTicks(), earliest);
}

TEST(RealTimeService, OneShotRunsOnceOnAWorkerThread)
{
    auto time = TimeService::CreateReal();
    test::Signal signal;
    std::thread::id callbackThread;
    auto timer = time->StartTimer(1ms, 0ms,
                                  [&]
                                  {
                                      // Stored before Notify, so the test thread reads it only
                                      // after its wait has ended.
                                      callbackThread = std::this_thread::get_id();
                                      signal.Notify();
                                  });
    ASSERT_TRUE(signal.WaitFor(1));
    EXPECT_NE(callbackThread, std::this_thread::get_id());
    time.reset(); // joins the workers: no expiry can follow
    EXPECT_EQ(signal.Count(), 1);
}

TEST(RealTimeService, PeriodicTimerRepeatsWithoutOverlapUntilCancelledFromItsCallback)
{
    auto time = TimeService::CreateReal();
    test::Signal signal;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::unique_ptr<TimerHandle> timer;
    std::mutex timerMutex;
    {
        // The first expiry is due at once and may run before the assignment to `timer` is
        // finished. Holding the mutex across both keeps the callback from using a half-set
        // pointer.
        std::lock_guard lock(timerMutex);
        timer = time->StartTimer(0ms, 1ms,
                                 [&]
                                 {
                                     // fetch_add returns the count before this call, so anything
                                     // but 0 means another call is still inside.
                                     if (inside.fetch_add(1) != 0)
                                         overlapped = true;
                                     // Notify comes at the end of a call, so the fifth call sees a
                                     // count of 4. It cancels the timer and then notifies, which
                                     // makes the total 5.
                                     if (signal.Count() == 4)
                                     {
                                         std::lock_guard inner(timerMutex);
                                         timer->Cancel();
                                     }
                                     inside.fetch_sub(1);
                                     signal.Notify();
                                 });
    }
    ASSERT_TRUE(signal.WaitFor(5));
    time.reset(); // joins the workers: an expiry after the cancel would have run by now
    EXPECT_EQ(signal.Count(), 5);
    EXPECT_FALSE(overlapped);
}

TEST(RealTimeService, CancelledAndPendingTimersNeverFireAndShutdownIsPrompt)
{
    test::LogCapture log;
    auto time = TimeService::CreateReal();
    std::atomic<int> fired{0};
    auto cancelled = time->StartTimer(1ms, 0ms, [&] { ++fired; });
    cancelled->Cancel();
    cancelled->Cancel();
    // A shutdown that waited for pending timers would hold the test here for an hour.
    auto pending = time->StartTimer(hours(1), 0ms, [&] { ++fired; });
    time.reset();
    pending->Cancel(); // the handle outlives its service
    Debug::FlushPending();
    EXPECT_EQ(fired.load(), 0);
    EXPECT_FALSE(log.Contains("still running at shutdown"));
}

TEST(RealTimeService, ServiceReleasedFromItsOwnCallbackShutsDownWithoutWaiting)
{
    test::LogCapture log;
    // The outer pointer lets the test and the callback share one slot that holds the service.
    // Emptying the slot from the callback therefore releases the service on its own worker thread,
    // which cannot join itself.
    auto holder = std::make_shared<std::shared_ptr<TimeService>>(TimeService::CreateReal());
    test::Signal signal;
    std::unique_ptr<TimerHandle> timer;
    std::mutex timerMutex;
    {
        std::lock_guard lock(timerMutex);
        timer = (*holder)->StartTimer(1ms, 0ms,
                                      [&, holder]
                                      {
                                          std::lock_guard inner(timerMutex);
                                          // This drops the handle of the timer whose callback is
                                          // running. The callback must stay alive all the same,
                                          // since the next line still reads the `holder` it
                                          // captured.
                                          timer.reset();
                                          holder->reset(); // the last reference to the service
                                          signal.Notify();
                                      });
    }
    ASSERT_TRUE(signal.WaitFor(1));
    holder.reset();
    Debug::FlushPending();
    EXPECT_FALSE(log.Contains("still running at shutdown"));
}
} // namespace
} // namespace hk::engine
