// The real time service: the system clock, and timers on a small pool of Asio worker threads.
//
// Each timer keeps its Asio timer behind its own lock, because Cancel may come from any thread
// while a worker re-arms it. A callback runs outside that lock, so it may cancel its own timer,
// and the next expiry of a periodic timer is armed only after the callback returns: one timer
// never runs its callback on two threads at once. The io_context lives in a shared core that
// the workers also hold, so a destructor that gives up waiting for a stuck callback can leave
// the workers to finish on their own without pulling the io_context from under them.

#include "engine/services/TimeService.h"

#include "engine/core/Log.h"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hk::engine
{
namespace
{
// 0001-01-01T00:00:00 to 1970-01-01T00:00:00 in 100 ns ticks.
constexpr std::int64_t TICKS_AT_UNIX_EPOCH = 621'355'968'000'000'000;
constexpr int WORKER_THREADS = 2;
// How long a destructor waits for running callbacks before it leaves the workers behind.
constexpr auto SHUTDOWN_GRACE = std::chrono::seconds(2);

using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;

struct TimerState
{
    std::mutex mutex;
    // Null once the timer is cancelled, finished, or its service has shut down.
    std::unique_ptr<asio::steady_timer> timer;
    TimeService::Callback callback;
    std::chrono::milliseconds period{0};
};

struct Core
{
    asio::io_context io;
    std::mutex mutex;
    std::condition_variable workersDone;
    int runningWorkers = 0;
    std::vector<std::weak_ptr<TimerState>> timers;
    std::size_t pruneAt = 64;

    // Runs once no worker is left inside io.run(): Asio timers must go before their io_context,
    // while the handlers that hold their states are destroyed with it.
    ~Core()
    {
        for (auto& weak : timers)
        {
            if (auto state = weak.lock())
            {
                std::lock_guard lock(state->mutex);
                state->timer.reset();
            }
        }
    }

    void Register(const std::shared_ptr<TimerState>& state)
    {
        std::lock_guard lock(mutex);
        if (timers.size() >= pruneAt)
        {
            std::erase_if(timers, [](const std::weak_ptr<TimerState>& w) { return w.expired(); });
            pruneAt = std::max<std::size_t>(64, timers.size() * 2);
        }
        timers.push_back(state);
    }
};

void Arm(const std::shared_ptr<TimerState>& state);

void OnExpiry(const std::shared_ptr<TimerState>& state, const asio::error_code& ec)
{
    if (ec)
        return; // cancelled
    {
        std::lock_guard lock(state->mutex);
        if (!state->timer)
            return; // cancelled after the expiry was already queued
    }
    try
    {
        state->callback();
    }
    catch (const std::exception& e)
    {
        Debug::LogException(std::string("Timer callback failed: ") + e.what());
    }
    catch (...)
    {
        Debug::LogException("Timer callback failed with an unknown exception");
    }
    std::lock_guard lock(state->mutex);
    if (!state->timer)
        return;
    if (state->period.count() <= 0)
    {
        state->timer.reset();
        return;
    }
    // From the previous due time, so that a periodic timer does not drift by its callback's time.
    state->timer->expires_at(state->timer->expiry() + state->period);
    Arm(state);
}

// Called with state->mutex held.
void Arm(const std::shared_ptr<TimerState>& state)
{
    state->timer->async_wait([state](const asio::error_code& ec) { OnExpiry(state, ec); });
}

class RealTimerHandle final : public TimerHandle
{
public:
    explicit RealTimerHandle(std::shared_ptr<TimerState> state) : m_state(std::move(state)) {}
    ~RealTimerHandle() override { Cancel(); }

    void Cancel() override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->timer.reset(); // cancels a pending wait; a running callback completes
    }

private:
    std::shared_ptr<TimerState> m_state;
};

class RealTimeService final : public TimeService
{
public:
    RealTimeService() : m_core(std::make_shared<Core>()), m_work(asio::make_work_guard(m_core->io))
    {
        m_core->runningWorkers = WORKER_THREADS;
        for (int i = 0; i < WORKER_THREADS; ++i)
            m_workers.emplace_back([core = m_core] { RunWorker(core); });
    }

    ~RealTimeService() override
    {
        m_work.reset();
        m_core->io.stop();
        // Released from inside one of its own callbacks: that worker cannot be waited for.
        const bool onWorker =
            std::any_of(m_workers.begin(), m_workers.end(),
                        [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
        const int mayRun = onWorker ? 1 : 0;
        bool finished;
        {
            std::unique_lock lock(m_core->mutex);
            finished =
                m_core->workersDone.wait_for(lock, SHUTDOWN_GRACE, [&] { return m_core->runningWorkers <= mayRun; });
        }
        if (!finished)
            Debug::LogWarning("Time service: a timer callback is still running at shutdown; its worker is left to "
                              "finish on its own");
        for (auto& worker : m_workers)
        {
            // A worker that is still busy, or the worker running this destructor, is not waited for.
            if (finished && worker.get_id() != std::this_thread::get_id())
                worker.join();
            else
                worker.detach();
        }
    }

    Clock::time_point Now() override { return Clock::now(); }

    std::unique_ptr<TimerHandle> StartTimer(std::chrono::milliseconds due, std::chrono::milliseconds period,
                                            Callback cb) override
    {
        auto state = std::make_shared<TimerState>();
        state->callback = std::move(cb);
        state->period = period;
        {
            std::lock_guard lock(state->mutex);
            state->timer = std::make_unique<asio::steady_timer>(m_core->io);
            state->timer->expires_after(std::max(due, std::chrono::milliseconds(0)));
            Arm(state);
        }
        m_core->Register(state);
        return std::make_unique<RealTimerHandle>(std::move(state));
    }

private:
    static void RunWorker(const std::shared_ptr<Core>& core)
    {
        try
        {
            core->io.run();
        }
        catch (const std::exception& e)
        {
            Debug::LogException(std::string("Time service worker stopped: ") + e.what());
        }
        std::lock_guard lock(core->mutex);
        --core->runningWorkers;
        core->workersDone.notify_all();
    }

    std::shared_ptr<Core> m_core;
    asio::executor_work_guard<asio::io_context::executor_type> m_work;
    std::vector<std::thread> m_workers;
};

struct Registry
{
    std::mutex mutex;
    std::shared_ptr<TimeService> real;
    std::shared_ptr<TimeService> installed;

    // Called with the mutex held.
    const std::shared_ptr<TimeService>& RealLocked()
    {
        if (!real)
            real = TimeService::CreateReal();
        return real;
    }
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}
} // namespace

std::int64_t TimeService::NowTicks()
{
    return std::chrono::floor<Ticks>(Now().time_since_epoch()).count() + TICKS_AT_UNIX_EPOCH;
}

TimeService& TimeService::Get()
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    if (registry.installed)
        return *registry.installed;
    return *registry.RealLocked();
}

void TimeService::Install(std::shared_ptr<TimeService> service)
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.installed = std::move(service);
}

std::shared_ptr<TimeService> TimeService::CreateReal()
{
    return std::make_shared<RealTimeService>();
}

std::shared_ptr<TimeService> TimeService::Real()
{
    auto& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.RealLocked();
}
} // namespace hk::engine
