#include "engine/core/detail/RoutineScheduler.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Time.h"
#include "engine/core/detail/Lifecycle.h"
#include "engine/core/detail/SafeCall.h"

#include <algorithm>

namespace hk::engine::detail
{
namespace
{
// A wait counts as over within a microsecond of its due time, so that waits that frame steps
// add up to exactly (three frames of 0.01 s for a wait of 0.03 s) do not slip a frame through
// rounding.
constexpr double DUE_MARGIN = 1e-6;
// Stale heap entries are swept once there are this many and they outnumber the live ones.
constexpr std::size_t STALE_SWEEP_MIN = 64;
} // namespace

bool RoutineScheduler::IsRunning(std::uint32_t slot, std::uint32_t generation) const noexcept
{
    if (slot >= m_tasks.size())
        return false;
    const Task& t = m_tasks[slot];
    return t.root && t.generation == generation && !t.stopped;
}

bool RoutineScheduler::IsLive(Ticket t) const noexcept
{
    return IsRunning(t.slot, t.generation);
}

bool RoutineScheduler::MayResume(std::uint32_t slot) const noexcept
{
    const Behaviour* owner = m_tasks[slot].owner;
    return owner && !Lifecycle::IsDoomed(*owner);
}

Coroutine RoutineScheduler::Start(Behaviour& owner, Routine routine)
{
    if (!routine.m_handle || routine.m_handle.done())
        return {};
    std::uint32_t slot;
    if (!m_free.empty())
    {
        slot = m_free.back();
        m_free.pop_back();
    }
    else
    {
        slot = static_cast<std::uint32_t>(m_tasks.size());
        m_tasks.emplace_back();
    }
    Task& t = m_tasks[slot];
    t.root = std::exchange(routine.m_handle, {});
    Link(slot, owner);
    Coroutine handle(slot, t.generation);
    Resume(slot);
    return handle;
}

void RoutineScheduler::Stop(const Coroutine& handle, const Behaviour& owner)
{
    if (IsRunning(handle.m_slot, handle.m_generation) && m_tasks[handle.m_slot].owner == &owner)
        StopSlot(handle.m_slot);
}

void RoutineScheduler::StopAll(Behaviour& owner)
{
    // Each stop unlinks the task, so the list shrinks from the front.
    while (owner.m_routines != NONE)
        StopSlot(owner.m_routines);
}

void RoutineScheduler::StopSlot(std::uint32_t slot)
{
    Task& t = m_tasks[slot];
    if (t.running)
    {
        // Its frame is on the stack; it ends when it next suspends.
        t.stopped = true;
        Unlink(slot);
        return;
    }
    Finish(slot);
}

void RoutineScheduler::Resume(std::uint32_t slot)
{
    Task& t = m_tasks[slot];
    t.parked = Parked::No;
    t.running = true;
    Routine::promise_type& root = t.root.promise();
    root.wait = Routine::Wait::None;
    root.current.resume();

    // The routine may have started others, so the table may have moved.
    Task& after = m_tasks[slot];
    after.running = false;
    if (after.root.done())
    {
        if (root.exception)
        {
            try
            {
                std::rethrow_exception(root.exception);
            }
            catch (...)
            {
                LogCurrentException();
            }
        }
        Finish(slot);
    }
    else if (after.stopped)
        Finish(slot);
    else
        Park(slot);
}

void RoutineScheduler::Park(std::uint32_t slot)
{
    Task& t = m_tasks[slot];
    const Routine::promise_type& root = t.root.promise();
    if (root.wait == Routine::Wait::GameTime && root.seconds > 0.0f)
    {
        t.parked = Parked::GameTime;
        Push(m_gameTime, Time::timeAsDouble() + root.seconds, slot);
    }
    else if (root.wait == Routine::Wait::RealTime && root.seconds > 0.0f)
    {
        t.parked = Parked::RealTime;
        Push(m_realTime, Time::unscaledTimeAsDouble() + root.seconds, slot);
    }
    else
    {
        t.parked = Parked::NextFrame;
        m_nextFrame.push_back({slot, t.generation, Time::frameCount()});
    }
}

namespace
{
// Orders the heap so that its front is the earliest due, ties by start order.
struct Later
{
    template <class W> bool operator()(const W& a, const W& b) const
    {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    }
};
} // namespace

void RoutineScheduler::Push(Heap& heap, double due, std::uint32_t slot)
{
    heap.entries.push_back({due, m_order++, slot, m_tasks[slot].generation, Time::frameCount()});
    std::push_heap(heap.entries.begin(), heap.entries.end(), Later{});
}

void RoutineScheduler::Finish(std::uint32_t slot)
{
    Task& t = m_tasks[slot];
    Unlink(slot);
    Heap* heap = t.parked == Parked::GameTime ? &m_gameTime : t.parked == Parked::RealTime ? &m_realTime : nullptr;
    Routine::Handle frame = std::exchange(t.root, {});
    t.parked = Parked::No;
    t.running = false;
    t.stopped = false;
    ++t.generation;
    m_free.push_back(slot);
    if (heap && ++heap->stale >= STALE_SWEEP_MIN && heap->stale * 2 > heap->entries.size())
        Sweep(*heap);
    // Last: the frame's destructors may call back into the scheduler.
    frame.destroy();
}

void RoutineScheduler::Sweep(Heap& heap)
{
    std::erase_if(heap.entries, [this](const Wake& w) { return !IsRunning(w.slot, w.generation); });
    std::make_heap(heap.entries.begin(), heap.entries.end(), Later{});
    heap.stale = 0;
}

void RoutineScheduler::Link(std::uint32_t slot, Behaviour& owner)
{
    Task& t = m_tasks[slot];
    t.owner = &owner;
    t.prev = NONE;
    t.next = owner.m_routines;
    if (t.next != NONE)
        m_tasks[t.next].prev = slot;
    owner.m_routines = slot;
}

void RoutineScheduler::Unlink(std::uint32_t slot)
{
    Task& t = m_tasks[slot];
    if (!t.owner)
        return;
    if (t.prev != NONE)
        m_tasks[t.prev].next = t.next;
    else
        t.owner->m_routines = t.next;
    if (t.next != NONE)
        m_tasks[t.next].prev = t.prev;
    t.prev = NONE;
    t.next = NONE;
    t.owner = nullptr;
}

void RoutineScheduler::Step()
{
    const int frame = Time::frameCount();
    m_due.clear();
    m_due.swap(m_nextFrame);
    for (Ticket ticket : m_due)
    {
        if (!IsLive(ticket))
            continue;
        // A wait set in this very frame (in Update, say) is not over before the next one.
        if (ticket.frame < frame && MayResume(ticket.slot))
            Resume(ticket.slot);
        else
            m_nextFrame.push_back(ticket);
    }
    StepHeap(m_gameTime, Time::timeAsDouble(), frame);
    StepHeap(m_realTime, Time::unscaledTimeAsDouble(), frame);
}

void RoutineScheduler::StepHeap(Heap& heap, double now, int frame)
{
    m_deferred.clear();
    while (!heap.entries.empty() && heap.entries.front().due <= now + DUE_MARGIN)
    {
        std::pop_heap(heap.entries.begin(), heap.entries.end(), Later{});
        Wake w = heap.entries.back();
        heap.entries.pop_back();
        if (!IsRunning(w.slot, w.generation))
        {
            if (heap.stale > 0)
                --heap.stale;
            continue;
        }
        // A wait set in this very frame is not over before the next one.
        if (w.frame >= frame || !MayResume(w.slot))
            m_deferred.push_back(w);
        else
            Resume(w.slot);
    }
    for (const Wake& w : m_deferred)
    {
        heap.entries.push_back(w);
        std::push_heap(heap.entries.begin(), heap.entries.end(), Later{});
    }
}

void RoutineScheduler::Clear()
{
    for (std::uint32_t slot = 0; slot < m_tasks.size(); ++slot)
        if (m_tasks[slot].root && !m_tasks[slot].stopped)
            StopSlot(slot);
    m_nextFrame.clear();
    m_gameTime = {};
    m_realTime = {};
}
} // namespace hk::engine::detail
