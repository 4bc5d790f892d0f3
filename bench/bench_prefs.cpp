// The preferences store: 10,000 string sets followed by one save, and 10,000 gets.

#include "engine/core/Log.h"
#include "engine/services/PlayerPrefs.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using hk::engine::PlayerPrefs;

constexpr int KEYS = 10'000;

// Names run from "key_0" to "key_9999", built before timing starts so that string building is not
// measured.
std::vector<std::string> MakeKeys()
{
    std::vector<std::string> keys;
    keys.reserve(KEYS);
    for (int i = 0; i < KEYS; ++i)
        keys.push_back("key_" + std::to_string(i));
    return keys;
}

// A store file of its own in a fresh folder, removed at the end.
class ScopedStore
{
public:
    // The process id in the folder name keeps benchmark processes running at the same time apart.
    ScopedStore() : m_dir(std::filesystem::temp_directory_path() / ("hk-bench-prefs-" + std::to_string(::getpid())))
    {
        // Clears what an earlier process with the same id may have left, so old keys cannot leak
        // in.
        std::filesystem::remove_all(m_dir);
        PlayerPrefs::Open(m_dir / "prefs.db");
    }
    ~ScopedStore()
    {
        // Close comes first, so the folder is not deleted under an open store.
        PlayerPrefs::Close();
        std::filesystem::remove_all(m_dir);
    }

private:
    std::filesystem::path m_dir;
};

void BM_SetStringThenSave(benchmark::State& state)
{
    const auto keys = MakeKeys();
    ScopedStore store;
    const bool fresh = state.range(0) != 0;
    int round = 0;
    for (auto _ : state)
    {
        if (fresh)
        {
            // Emptying the store and saving that are setup, so they stay off the clock; the timed
            // sets then insert each key anew.
            state.PauseTiming();
            PlayerPrefs::DeleteAll();
            PlayerPrefs::Save();
            state.ResumeTiming();
        }
        // The value changes each round ("value_0", then "value_1"), so a set on an existing key
        // never repeats the stored value.
        const std::string value = "value_" + std::to_string(round++);
        for (const auto& key : keys)
            PlayerPrefs::SetString(key, value);
        PlayerPrefs::Save();
    }
    // Counts sets only: 3 iterations give 30,000 items, with each round's save spread over its
    // 10,000 sets.
    state.SetItemsProcessed(state.iterations() * KEYS);
    state.SetLabel(fresh ? "new keys" : "existing keys");
}
BENCHMARK(BM_SetStringThenSave)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_GetString(benchmark::State& state)
{
    const auto keys = MakeKeys();
    ScopedStore store;
    for (const auto& key : keys)
        PlayerPrefs::SetString(key, "some stored value");
    PlayerPrefs::Save();
    for (auto _ : state)
    {
        for (const auto& key : keys)
            benchmark::DoNotOptimize(PlayerPrefs::GetString(key, "default"));
    }
    state.SetItemsProcessed(state.iterations() * KEYS);
}
BENCHMARK(BM_GetString)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    hk::engine::Debug::SetConsoleEcho(false);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left is a mistyped option and ends
    // the run with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
