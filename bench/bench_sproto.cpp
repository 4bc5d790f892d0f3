// The sproto codec on the reference message PlayerState (178 bytes encoded, 122 packed):
// encode, decode, pack and unpack, to compare with the standard's reference C codec. Every
// benchmark also reports its heap allocations per operation (allocs_per_op); value arrays that
// the codec takes from its own free lists (SpPool.h) are not heap allocations.

#include "engine/core/Log.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpTypeManager.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

// Counts every allocation of the program so that a benchmark can report its allocations per
// operation; the sized, aligned and array forms all end up in these two.
namespace
{
using namespace hk;

const char* SCHEMA = R"(
.Item {
    id 0 : integer
    count 1 : integer
}
.PlayerState {
    level 0 : integer
    uid 1 : integer
    gold 2 : integer
    name 3 : string
    guild 4 : string
    items 5 : *Item
}
)";

struct Fixture
{
    Fixture()
    {
        engine::Debug::SetConsoleEcho(false);
        manager = SpTypeManager::Import(SCHEMA);
        type = manager ? manager->GetType("PlayerState") : nullptr;
        if (!type)
            Die("the schema does not load");
        SpObject items(ArgType::Array);
        for (int i = 0; i < 10; ++i)
            items.Append(SpObject(ArgType::Table, {"id", 1001 + i, "count", 3 * (i + 1)}));
        table = SpObject(ArgType::Table, {"level", 57, "uid", 100001, "gold", std::int64_t{1234567890123}, "name",
                                          "PlayerName_00042", "guild", "guild:DragonKeep", "items", items});
        std::unique_ptr<SpStream> stream = manager->Codec().Encode(type, table);
        if (!stream || stream->Length() != 178)
            Die("the message does not encode to 178 bytes");
        encoded.assign(stream->Buffer().begin(), stream->Buffer().begin() + stream->Length());
        packed.resize(SpPacker::PackBound(encoded.size()));
        packed.resize(SpPacker::Pack(encoded, packed.data()));
        if (packed.size() != 122)
            Die("the message does not pack to 122 bytes");
        decoded = *manager->Codec().Decode(type, encoded);
    }

    [[noreturn]] static void Die(const char* why)
    {
        std::fprintf(stderr, "bench_sproto: %s\n", why);
        std::exit(1);
    }

    std::unique_ptr<SpTypeManager> manager;
    const SpType* type = nullptr;
    SpObject table;
    SpObject decoded;
    std::vector<std::uint8_t> encoded;
    std::vector<std::uint8_t> packed;
};

Fixture& Get()
{
    static Fixture fixture;
    return fixture;
}

// Runs body once per iteration and reports the allocations it made per iteration.
template <typename Body> void CountAllocations(benchmark::State& state, Body body)
{
    const std::uint64_t before = hk::bench::Allocations();
    for (auto _ : state)
        body();
    const std::uint64_t made = hk::bench::Allocations() - before;
    state.counters["allocs_per_op"] =
        static_cast<double>(made) / static_cast<double>(state.iterations() > 0 ? state.iterations() : 1);
}

// A string-keyed table, as native callers build their requests.
void BM_Encode(benchmark::State& state)
{
    Fixture& f = Get();
    SpStream out;
    CountAllocations(state,
                     [&]
                     {
                         out.Reset();
                         benchmark::DoNotOptimize(f.manager->Codec().Encode(f.type, f.table, out));
                     });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 178);
}
BENCHMARK(BM_Encode);

// A decoded record (fixed-key tables sharing the type's key array) encoded again.
void BM_EncodeDecodedRecord(benchmark::State& state)
{
    Fixture& f = Get();
    SpStream out;
    CountAllocations(state,
                     [&]
                     {
                         out.Reset();
                         benchmark::DoNotOptimize(f.manager->Codec().Encode(f.type, f.decoded, out));
                     });
}
BENCHMARK(BM_EncodeDecodedRecord);

void BM_Decode(benchmark::State& state)
{
    Fixture& f = Get();
    CountAllocations(state,
                     [&]
                     {
                         std::optional<SpObject> obj = f.manager->Codec().Decode(f.type, f.encoded);
                         benchmark::DoNotOptimize(obj);
                     });
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 178);
}
BENCHMARK(BM_Decode);

void BM_Pack(benchmark::State& state)
{
    Fixture& f = Get();
    SpStream in(f.encoded);
    SpStream out;
    CountAllocations(state,
                     [&]
                     {
                         in.SetPosition(0);
                         out.Reset();
                         benchmark::DoNotOptimize(SpPacker::Pack(in, out));
                     });
}
BENCHMARK(BM_Pack);

void BM_Unpack(benchmark::State& state)
{
    Fixture& f = Get();
    SpStream in(f.packed);
    SpStream out;
    CountAllocations(state,
                     [&]
                     {
                         in.SetPosition(0);
                         out.Reset();
                         benchmark::DoNotOptimize(SpPacker::Unpack(in, out));
                     });
}
BENCHMARK(BM_Unpack);

// The message pump's path: unpack into a pooled stream and give it back.
void BM_UnpackPooled(benchmark::State& state)
{
    Fixture& f = Get();
    SpStream in(f.packed);
    CountAllocations(state,
                     [&]
                     {
                         in.SetPosition(0);
                         std::unique_ptr<SpStream> out = SpPacker::Unpack(in);
                         benchmark::DoNotOptimize(out.get());
                         SpStreamCache::Collect(std::move(out));
                     });
}
BENCHMARK(BM_UnpackPooled);
} // namespace

BENCHMARK_MAIN();
