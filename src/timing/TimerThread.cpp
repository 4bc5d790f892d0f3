/*
 * The SetTimer calls find a free slot, record the id's entry and start a platform timer whose
 * callback carries the slot number and a generation. On expiry OnPlatformTimer checks that the
 * slot still holds that same timer, frees it if one-shot, and lets OnEventTimer count the entry
 * down, which restarts a counted id through SetTimer_NTims. The lock is recursive because these
 * methods call each other while holding it. Init must run first: until it sizes the slots, no
 * timer starts.
 */
#include "timing/TimerThread.h"

#include <chrono>

namespace hk
{
TimerThread& TimerThread::instance()
{
    static TimerThread* s_instance = new TimerThread; // outlives every worker-thread expiry
    return *s_instance;
}

bool TimerThread::Init()
{
    std::lock_guard lock(m_lock);
    m_tmrArray.clear();
    m_tmrArray.resize(MAX_TMR_EVENT);
    m_timerStoriage.clear();
    SetTimer_Loop(static_cast<std::uint32_t>(TimerID::OneSecond), 1000, {});
    return true;
}

void TimerThread::Reset()
{
    std::lock_guard lock(m_lock);
    // m_nextGeneration keeps counting, so a late expiry from before the reset cannot match a slot
    // filled after the next Init.
    m_tmrArray.clear();
    m_timerStoriage.clear();
}

// Callers hold m_lock until the slot is filled, or two threads could take the same index. The
// result is -1 when the table is full or not yet sized.
int TimerThread::FindNullIndex() const
{
    for (std::uint32_t i = 0; i < m_tmrArray.size(); ++i)
        if (!m_tmrArray[i].timer)
            return static_cast<int>(i);
    return -1;
}

void TimerThread::SetTimer_Loop(std::uint32_t idTimeEvent, std::int64_t dueTime, std::vector<std::any> dwParam)
{
    std::lock_guard lock(m_lock);
    int slot = FindNullIndex();
    if (slot < 0 || m_timerStoriage.contains(idTimeEvent))
        return;
    auto index = static_cast<std::uint32_t>(slot);
    // The parameters are copied here and moved below, so the two lines cannot swap. OnEventTimer
    // returns for a forever entry before reading its count, so 999 does not limit the repeats.
    m_timerStoriage[idTimeEvent] = TagTimer{dueTime, 999, true, index, dwParam};
    StartPlatformTimer(index, idTimeEvent, dueTime, true, std::move(dwParam));
}

void TimerThread::SetTimer_Once(std::uint32_t idTimeEvent, std::int64_t dueTime, std::vector<std::any> dwParam)
{
    std::lock_guard lock(m_lock);
    int slot = FindNullIndex();
    if (slot < 0)
        return;
    auto index = static_cast<std::uint32_t>(slot);
    // A repeated counted id gets another slot and timer and one more expiry on its count, while
    // the entry keeps its first due time.
    auto it = m_timerStoriage.find(idTimeEvent);
    if (it == m_timerStoriage.end())
        m_timerStoriage[idTimeEvent] = TagTimer{dueTime, 1, false, index, dwParam};
    else if (it->second.isForever)
        return;
    else
        ++it->second.loopTimes;
    StartPlatformTimer(index, idTimeEvent, dueTime, false, std::move(dwParam));
}

void TimerThread::SetTimer_NTims(std::uint32_t idTimeEvent, std::int64_t dueTime, std::uint32_t loopTimes,
                                 std::vector<std::any> dwParam)
{
    std::lock_guard lock(m_lock);
    int slot = FindNullIndex();
    if (slot < 0)
        return;
    auto index = static_cast<std::uint32_t>(slot);
    // An existing entry keeps its count: OnEventTimer has already stored the reduced one when it
    // calls here.
    if (!m_timerStoriage.contains(idTimeEvent))
        m_timerStoriage[idTimeEvent] = TagTimer{dueTime, loopTimes, false, index, dwParam};
    StartPlatformTimer(index, idTimeEvent, dueTime, false, std::move(dwParam));
}

void TimerThread::KillTimer(std::uint32_t idTimeEvent)
{
    std::lock_guard lock(m_lock);
    auto it = m_timerStoriage.find(idTimeEvent);
    if (it == m_timerStoriage.end())
        return;
    ClearSlotOf(it->second.tmrIndex, idTimeEvent);
    // The entry records only the slot of its first timer; follow-ups may sit in others, so the
    // whole table is searched.
    for (std::uint32_t i = 0; i < m_tmrArray.size(); ++i)
        ClearSlotOf(i, idTimeEvent);
    m_timerStoriage.erase(it);
}

void TimerThread::OnEventTimer(const TagTimerEvent& timeEvent)
{
    std::lock_guard lock(m_lock);
    std::uint32_t id = timeEvent.idTimeEvent;
    auto it = m_timerStoriage.find(id);
    if (it == m_timerStoriage.end())
        return;
    TagTimer entry = it->second;
    if (entry.isForever)
        return;
    if (entry.loopTimes == 0)
    {
        ClearSlotOf(entry.tmrIndex, id);
        m_timerStoriage.erase(it);
        return;
    }
    m_timerStoriage.erase(it);
    // With loopTimes 3, the first expiry stores 2 and restarts, the second stores 1 and restarts,
    // and the third leaves the entry erased.
    if (entry.loopTimes >= 2)
    {
        entry.loopTimes -= 1;
        std::int64_t dueTime = entry.dueTime;
        std::uint32_t remaining = entry.loopTimes;
        m_timerStoriage[id] = std::move(entry);
        SetTimer_NTims(id, dueTime, remaining, {});
    }
}

void TimerThread::StartPlatformTimer(std::uint32_t slot, std::uint32_t id, std::int64_t dueTime, bool periodic,
                                     std::vector<std::any> param)
{
    Slot& s = m_tmrArray[slot];
    s.owner = id;
    s.generation = m_nextGeneration++;
    s.periodic = periodic;
    auto due = std::chrono::milliseconds(dueTime < 0 ? 0 : dueTime);
    TagTimerEvent event{id, std::move(param)};
    std::uint64_t generation = s.generation;
    // The caller still holds the lock, so a worker expiring at once waits in OnPlatformTimer until
    // the handle is stored; otherwise it would see an empty slot and be ignored.
    s.timer = engine::TimeService::Get().StartTimer(
        due, periodic ? due : std::chrono::milliseconds(0),
        [this, slot, generation, event = std::move(event)] { OnPlatformTimer(slot, generation, event); });
}

void TimerThread::OnPlatformTimer(std::uint32_t slot, std::uint64_t generation, const TagTimerEvent& timeEvent)
{
    std::lock_guard lock(m_lock);
    // A timer whose slot was cleared (killed, reset) may still fire once: ignore it.
    if (slot >= m_tmrArray.size() || m_tmrArray[slot].generation != generation || !m_tmrArray[slot].timer)
        return;
    // Freed before the countdown, so that a follow-up timer finds a slot even if the table was
    // full.
    if (!m_tmrArray[slot].periodic)
        ClearSlot(slot);
    OnEventTimer(timeEvent);
}

void TimerThread::ClearSlot(std::uint32_t slot)
{
    Slot& s = m_tmrArray[slot];
    // The handle is released outside the slot first, so a cancel that re-enters the table finds it empty.
    auto timer = std::move(s.timer);
    s.owner = 0;
    s.generation = 0;
    s.periodic = false;
    if (timer)
        timer->Cancel();
}

void TimerThread::ClearSlotOf(std::uint32_t slot, std::uint32_t id)
{
    if (slot < m_tmrArray.size() && m_tmrArray[slot].timer && m_tmrArray[slot].owner == id)
        ClearSlot(slot);
}

bool TimerThread::FindEntry(std::uint32_t id, TagTimer& out) const
{
    std::lock_guard lock(m_lock);
    auto it = m_timerStoriage.find(id);
    if (it == m_timerStoriage.end())
        return false;
    out = it->second;
    return true;
}

std::size_t TimerThread::EntryCount() const
{
    std::lock_guard lock(m_lock);
    return m_timerStoriage.size();
}

bool TimerThread::SlotTaken(std::uint32_t index) const
{
    std::lock_guard lock(m_lock);
    return index < m_tmrArray.size() && m_tmrArray[index].timer != nullptr;
}

// The result can exceed EntryCount, as one id may hold several slots.
std::size_t TimerThread::SlotsTaken() const
{
    std::lock_guard lock(m_lock);
    std::size_t n = 0;
    for (const auto& s : m_tmrArray)
        n += s.timer ? 1 : 0;
    return n;
}
} // namespace hk
