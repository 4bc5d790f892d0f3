/*
 * Runs timers on simulated time: a map sorted by due time holds the armed ones, and Advance takes
 * them from the front, moving elapsed time and the wall clock to each due time before it calls
 * back. This state sits behind one mutex, which is let go while a callback runs so that the
 * callback can start or cancel timers. Handles refer to the state weakly, and callbacks are taken
 * out under the lock but destroyed after it.
 */
#include "engine/services/ManualTimeService.h"

#include "engine/core/Log.h"

#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hk::engine
{
namespace
{
using Ms = std::chrono::milliseconds;

// Due time in advanced milliseconds, then the order of arming.
using DueKey = std::pair<Ms::rep, std::uint64_t>;

// One timer, shared by its handle and the queue; it is never queued and running at once. While
// `running` is set the callback is being called without the lock, so nothing else may move or
// destroy it.
struct Entry
{
    TimeService::Callback callback;
    Ms period{0};
    DueKey key{};
    bool queued = false;
    bool running = false;
    bool cancelled = false;
};
} // namespace

struct ManualTimeService::State
{
    mutable std::mutex mutex;
    Clock::time_point now;
    Ms elapsed{0};
    std::uint64_t nextOrder = 0;
    std::map<DueKey, std::shared_ptr<Entry>> queue;

    // Called with the mutex held.
    void Enqueue(const std::shared_ptr<Entry>& entry, Ms due)
    {
        // The rising order number keeps keys unique, so two timers both due at 500 ms get separate
        // entries and fire in arming order.
        entry->key = {due.count(), nextOrder++};
        entry->queued = true;
        queue.emplace(entry->key, entry);
    }

    void Cancel(const std::shared_ptr<Entry>& entry)
    {
        // Released after the lock: what a callback holds may cancel other timers as it goes.
        TimeService::Callback released;
        std::lock_guard lock(mutex);
        entry->cancelled = true;
        if (entry->queued)
        {
            queue.erase(entry->key);
            entry->queued = false;
        }
        // A running callback is released by Advance once it returns.
        if (!entry->running)
            released.swap(entry->callback);
    }
};

namespace
{
class ManualTimerHandle final : public TimerHandle
{
public:
    explicit ManualTimerHandle(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    ~ManualTimerHandle() override { Cancel(); }

    void Cancel() override { m_cancel(); }

private:
    std::function<void()> m_cancel;
};

TimeService::Clock::time_point DefaultStart()
{
    using namespace std::chrono;
    return sys_days(year(2024) / January / 1);
}
} // namespace

ManualTimeService::ManualTimeService() : ManualTimeService(DefaultStart()) {}

ManualTimeService::ManualTimeService(Clock::time_point start) : m_state(std::make_shared<State>())
{
    m_state->now = start;
}

// Handles may outlive the service; the callbacks they would keep alive go now.
ManualTimeService::~ManualTimeService()
{
    std::vector<Callback> released;
    std::lock_guard lock(m_state->mutex);
    for (auto& [key, entry] : m_state->queue)
    {
        entry->queued = false;
        released.push_back(std::exchange(entry->callback, nullptr));
    }
    m_state->queue.clear();
}

TimeService::Clock::time_point ManualTimeService::Now()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->now;
}

void ManualTimeService::SetNow(Clock::time_point now)
{
    std::lock_guard lock(m_state->mutex);
    m_state->now = now;
}

std::unique_ptr<TimerHandle> ManualTimeService::StartTimer(Ms due, Ms period, Callback cb)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(cb);
    entry->period = period;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->Enqueue(entry, m_state->elapsed + std::max(due, Ms(0)));
    }
    // The handle may outlive the service: it then has nothing left to cancel.
    return std::make_unique<ManualTimerHandle>(
        [weak = std::weak_ptr<State>(m_state), entry = std::move(entry)]
        {
            if (auto state = weak.lock())
                state->Cancel(entry);
        });
}

void ManualTimeService::Advance(Ms ms)
{
    auto& s = *m_state;
    std::vector<Callback> released; // destroyed after the lock is let go
    std::unique_lock lock(s.mutex);
    const Ms target = s.elapsed + std::max(ms, Ms(0));
    // The front is read afresh each round because a callback may have added or cancelled entries.
    // From 0, Advance(100) with a timer due at 40 and a period of 40 fires at 40 and 80, leaves it
    // queued for 120 and ends at 100.
    while (!s.queue.empty() && s.queue.begin()->first.first <= target.count())
    {
        auto entry = s.queue.begin()->second;
        s.queue.erase(s.queue.begin());
        entry->queued = false;
        entry->running = true;
        const Ms due(entry->key.first);
        // Adding the step, instead of computing the clock from its start, keeps any SetNow made in
        // between.
        s.now += due - s.elapsed;
        s.elapsed = due;

        lock.unlock();
        try
        {
            entry->callback();
        }
        catch (const std::exception& e)
        {
            Debug::LogException(std::string("Timer callback failed: ") + e.what());
        }
        catch (...)
        {
            Debug::LogException("Timer callback failed with an unknown exception");
        }
        lock.lock();

        entry->running = false;
        // A timer cancelled during its own callback is not queued again, and a period of zero or
        // less makes a one-shot. The next due time counts from this one, not from the target.
        if (!entry->cancelled && entry->period.count() > 0)
            s.Enqueue(entry, due + entry->period);
        else
            released.push_back(std::exchange(entry->callback, nullptr));
    }
    s.now += target - s.elapsed;
    s.elapsed = target;
}

std::size_t ManualTimeService::PendingTimers() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->queue.size();
}
} // namespace hk::engine
