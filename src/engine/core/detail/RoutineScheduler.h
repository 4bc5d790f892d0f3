#pragma once
// Runs started routines: one task per routine chain, resumed by the runtime's routine pass once
// its wait is over. Tasks sit in a slot table (handles are slot + generation, so a stale handle
// reads as ended); a behaviour's tasks form a list through the table, so stopping all of them
// costs nothing per frame. Waits on game or real time sit in two min-heaps ordered by due time
// and start order, so a frame in which nothing falls due costs nothing either. A stopped task
// leaves a stale heap entry behind, skipped when it surfaces; the heap is rebuilt when stale
// entries make up most of it.

#include "engine/core/Routine.h"

#include <cstdint>
#include <vector>

namespace hk::engine
{
class Behaviour;
}

namespace hk::engine::detail
{
class RoutineScheduler
{
public:
    static RoutineScheduler& Get();

    // Takes the routine, runs it up to its first suspension and returns its handle (already
    // ended when the routine finished within that first step).
    Coroutine Start(Behaviour& owner, Routine routine);
    // Stops the routine when `owner` started it.
    void Stop(const Coroutine& handle, const Behaviour& owner);
    void StopAll(Behaviour& owner);
    bool IsRunning(std::uint32_t slot, std::uint32_t generation) const noexcept;

    // Resumes every routine whose wait is over: next-frame waits first, then game-time waits in
    // due order, then real-time waits. A wait set in this frame is never over in this frame.
    void Step();
    // Ends every routine without running it further.
    void Clear();

private:
    static constexpr std::uint32_t NONE = UINT32_MAX;

    enum class Parked : std::uint8_t
    {
        No,
        NextFrame,
        GameTime,
        RealTime,
    };

    struct Task
    {
        Routine::Handle root;
        Behaviour* owner = nullptr;
        std::uint32_t generation = 0;
        std::uint32_t prev = NONE; // the owner's tasks
        std::uint32_t next = NONE;
        Parked parked = Parked::No;
        bool running = false;
        bool stopped = false; // stopped while running; ended when it suspends
    };

    struct Ticket
    {
        std::uint32_t slot;
        std::uint32_t generation;
        int frame; // when the wait was set
    };

    struct Wake
    {
        double due;
        std::uint64_t order;
        std::uint32_t slot;
        std::uint32_t generation;
        int frame;
    };

    struct Heap
    {
        std::vector<Wake> entries;
        std::size_t stale = 0;
    };

    bool IsLive(Ticket t) const noexcept;
    bool MayResume(std::uint32_t slot) const noexcept;
    void Resume(std::uint32_t slot);
    void Park(std::uint32_t slot);
    void StopSlot(std::uint32_t slot);
    void Finish(std::uint32_t slot);
    void Link(std::uint32_t slot, Behaviour& owner);
    void Unlink(std::uint32_t slot);
    void Push(Heap& heap, double due, std::uint32_t slot);
    void StepHeap(Heap& heap, double now, int frame);
    void Sweep(Heap& heap);

    std::vector<Task> m_tasks;
    std::vector<std::uint32_t> m_free;
    std::vector<Ticket> m_nextFrame;
    std::vector<Ticket> m_due; // scratch of the routine pass
    std::vector<Wake> m_deferred;
    Heap m_gameTime;
    Heap m_realTime;
    std::uint64_t m_order = 0;
};
} // namespace hk::engine::detail
