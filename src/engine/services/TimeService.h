#pragma once
// Time outside the frame loop: the wall clock and worker-thread timers, behind one
// injectable service. The real form runs timers on Asio worker threads; the manual form
// (ManualTimeService) fires due timers on the thread that advances its clock, so tests of
// long time-outs run in milliseconds and never sleep.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace hk::engine
{
// A started timer. Dropping the handle or calling Cancel stops further expiries; an expiry
// already running on a worker thread may still complete.
class TimerHandle
{
public:
    virtual ~TimerHandle() = default;
    virtual void Cancel() = 0;
};

class TimeService
{
public:
    using Clock = std::chrono::system_clock;
    using Callback = std::function<void()>;

    virtual ~TimeService() = default;

    // Wall-clock time.
    virtual Clock::time_point Now() = 0;
    // Wall-clock time in 100 ns ticks since 0001-01-01 (the engine's date-time ticks).
    std::int64_t NowTicks();

    // One expiry after `due`, or, with a non-zero `period`, after `due` and then every `period`.
    // The callback runs on a worker thread (real form) or inside Advance (manual form).
    virtual std::unique_ptr<TimerHandle> StartTimer(std::chrono::milliseconds due, std::chrono::milliseconds period,
                                                    Callback cb) = 0;

    // The process-wide service: the real one unless a test installed another. Install before
    // the users of the service start; installing null brings back the real one.
    static TimeService& Get();
    static void Install(std::shared_ptr<TimeService> service);
    // The real form, created on first use.
    static std::shared_ptr<TimeService> Real();
    // A real service of its own; its workers stop when the last reference goes (waiting a
    // short while for running callbacks, never for ever).
    static std::shared_ptr<TimeService> CreateReal();
};
} // namespace hk::engine
