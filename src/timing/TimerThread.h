#pragma once
// A table of platform timers addressed by 32-bit ids, kept in 9999 slots. Expiries run on
// timer worker threads and only advance the table's own bookkeeping.
//
// Slots: every platform timer occupies a slot of its own and the slot remembers which id it
// belongs to. A one-shot timer gives its slot back when its expiry has been handled, and
// clearing "the entry's slot" only ever clears a slot that still belongs to that entry's id,
// so follow-up timers of counted ids never use up the slots and never clear another id's.
// KillTimer drops every pending timer of the id, so a stray expiry cannot reach a later
// entry of the same id.

#include "engine/services/TimeService.h"

#include <any>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace hk
{
struct TagTimer
{
    std::int64_t dueTime = 0;
    std::uint32_t loopTimes = 0;
    bool isForever = false;
    std::uint32_t tmrIndex = 0;
    std::vector<std::any> param;
};

struct TagTimerEvent
{
    std::uint32_t idTimeEvent = 0;
    std::vector<std::any> param;
};

enum class TimerID : std::uint32_t
{
    OneSecond = 0,
};

class TimerThread
{
public:
    static constexpr std::uint32_t MAX_TMR_EVENT = 9999;
    static constexpr const char* LANG_KEY = "TimerThread";

    static TimerThread& instance();

    bool Init();
    void SetTimer_Loop(std::uint32_t idTimeEvent, std::int64_t dueTime, std::vector<std::any> dwParam);
    void SetTimer_Once(std::uint32_t idTimeEvent, std::int64_t dueTime, std::vector<std::any> dwParam);
    // "NTims": the name scripts and callers know.
    void SetTimer_NTims(std::uint32_t idTimeEvent, std::int64_t dueTime, std::uint32_t loopTimes,
                        std::vector<std::any> dwParam);
    void KillTimer(std::uint32_t idTimeEvent);
    void OnEventTimer(const TagTimerEvent& timeEvent);

    // Inspection of the table, for diagnostics and tests.
    bool FindEntry(std::uint32_t id, TagTimer& out) const;
    std::size_t EntryCount() const;
    bool SlotTaken(std::uint32_t index) const;
    std::size_t SlotsTaken() const;

    // Drops every timer and the table, as before Init (tests).
    void Reset();

private:
    struct Slot
    {
        std::unique_ptr<engine::TimerHandle> timer;
        std::uint32_t owner = 0;
        std::uint64_t generation = 0;
        bool periodic = false;
    };

    int FindNullIndex() const;
    void StartPlatformTimer(std::uint32_t slot, std::uint32_t id, std::int64_t dueTime, bool periodic,
                            std::vector<std::any> param);
    void OnPlatformTimer(std::uint32_t slot, std::uint64_t generation, const TagTimerEvent& timeEvent);
    void ClearSlot(std::uint32_t slot);
    void ClearSlotOf(std::uint32_t slot, std::uint32_t id);
    // The hook receives nothing today: expiries only advance the table.
    void onTimerEvent(const TagTimerEvent&) {}

    mutable std::recursive_mutex m_lock;
    std::vector<Slot> m_tmrArray;
    // "Storiage": the field's established name.
    std::unordered_map<std::uint32_t, TagTimer> m_timerStoriage;
    std::uint64_t m_nextGeneration = 1;
};
} // namespace hk
