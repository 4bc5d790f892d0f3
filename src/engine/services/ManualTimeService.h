#pragma once
// The time service of tests: a wall clock that moves only when told to, and timers that fire on
// the thread that advances it. A test of a 40-second time-out advances 40 s and runs in
// microseconds.

#include "engine/services/TimeService.h"

#include <cstddef>
#include <memory>

namespace hk::engine
{
class ManualTimeService final : public TimeService
{
public:
    // The clock starts at 2024-01-01 00:00:00 UTC unless told otherwise.
    ManualTimeService();
    explicit ManualTimeService(Clock::time_point start);
    ~ManualTimeService() override;
    ManualTimeService(const ManualTimeService&) = delete;
    ManualTimeService& operator=(const ManualTimeService&) = delete;

    Clock::time_point Now() override;
    // Safe from any thread; the callback runs inside a later Advance.
    std::unique_ptr<TimerHandle> StartTimer(std::chrono::milliseconds due, std::chrono::milliseconds period,
                                            Callback cb) override;

    // Moves the wall clock alone. Timers count advanced time, as real timers count monotonic
    // time, so setting the clock neither fires nor delays them.
    void SetNow(Clock::time_point now);
    // Moves the clock forward by `ms` and, on the calling thread, fires every timer that falls
    // due on the way, in due-time order (timers due together in the order they were started).
    // During a callback the clock reads that timer's due time. Periodic timers are re-armed
    // and timers started from a callback fire in the same call if they fall due. One thread
    // advances at a time; a callback must not call Advance.
    void Advance(std::chrono::milliseconds ms);
    // Timers that will still fire (cancelled and finished ones excluded).
    std::size_t PendingTimers() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};
} // namespace hk::engine
