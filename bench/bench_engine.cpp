// The engine core's frame costs. A frame with 10,000 updating behaviours is measured against a
// plain loop of virtual calls over the same objects; 10,000 routines waiting on time are
// measured per frame (none due, a few due, all due) and for the memory each one holds.
//
// Heap use is read from the C library's allocation statistics before and after.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Routine.h"
#include "engine/core/Runtime.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <vector>

namespace
{
// Bytes in use on the C heap (operator new allocates there), chunk overhead included.
std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}
} // namespace

namespace
{
using hk::engine::Behaviour;
using hk::engine::GameObject;
using hk::engine::Routine;
using hk::engine::Runtime;
using hk::engine::WaitForSeconds;

constexpr int COUNT = 10000;
constexpr float FRAME = 1.0f / 60.0f;

class Ticker final : public Behaviour
{
public:
    std::uint64_t ticks = 0;
    void Update() override { ++ticks; }
};

std::vector<Behaviour*> MakeTickers()
{
    Runtime::Reset();
    std::vector<Behaviour*> tickers;
    tickers.reserve(COUNT);
    for (int i = 0; i < COUNT; ++i)
        tickers.push_back(GameObject::Create("T")->AddComponent<Ticker>());
    Runtime::Tick(FRAME); // Start for all of them
    return tickers;
}

void BM_FrameWith10kUpdates(benchmark::State& state)
{
    MakeTickers();
    for (auto _ : state)
        Runtime::Tick(FRAME);
    state.SetItemsProcessed(state.iterations() * COUNT);
    Runtime::Reset();
}
BENCHMARK(BM_FrameWith10kUpdates);

void BM_PlainVirtualLoopOver10k(benchmark::State& state)
{
    std::vector<Behaviour*> tickers = MakeTickers();
    for (auto _ : state)
    {
        for (Behaviour* b : tickers)
            b->Update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * COUNT);
    Runtime::Reset();
}
BENCHMARK(BM_PlainVirtualLoopOver10k);

class Host final : public Behaviour
{
};

Routine WaitForever(float seconds)
{
    for (;;)
        co_await WaitForSeconds{seconds};
}

// 10,000 routines that each wait `seconds` over and over; the argument is the wait in ms.
void BM_FrameWith10kWaitingRoutines(benchmark::State& state)
{
    Runtime::Reset();
    const float seconds = static_cast<float>(state.range(0)) / 1000.0f;
    Host* host = GameObject::Create("Host")->AddComponent<Host>();
    // Starts spread over a second so that their due times spread too.
    for (int i = 0; i < COUNT; ++i)
    {
        host->StartCoroutine(WaitForever(seconds));
        if (i % (COUNT / 60) == 0)
            Runtime::Tick(FRAME);
    }
    for (auto _ : state)
        Runtime::Tick(FRAME);
    state.SetItemsProcessed(state.iterations() * COUNT);
    Runtime::Reset();
}
BENCHMARK(BM_FrameWith10kWaitingRoutines)->Arg(1)->Arg(1000)->Arg(1000000)->ArgName("wait_ms");

// Heap bytes that one routine waiting on time holds: its frame, its task and its heap entry.
void BM_MemoryPerWaitingRoutine(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Runtime::Reset();
        Host* host = GameObject::Create("Host")->AddComponent<Host>();
        Runtime::Tick(FRAME);
        const std::size_t heapBefore = HeapInUse();
        const std::size_t framesBefore = Routine::frameBytesInUse();
        state.ResumeTiming();
        for (int i = 0; i < COUNT; ++i)
            host->StartCoroutine(WaitForever(1000.0f));
        state.PauseTiming();
        state.counters["heap_bytes_per_routine"] =
            static_cast<double>(HeapInUse() - heapBefore) / static_cast<double>(COUNT);
        state.counters["frame_bytes_per_routine"] =
            static_cast<double>(Routine::frameBytesInUse() - framesBefore) / static_cast<double>(COUNT);
        Runtime::Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MemoryPerWaitingRoutine)->Iterations(20)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    hk::engine::Debug::SetConsoleEcho(false);
    hk::engine::Debug::SetMainThread();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
