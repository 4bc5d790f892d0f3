// Loading assets through the asset archive loader: 1,000 small text assets from one packaged
// archive the first time (the archive read through the HTTP client from its file location,
// opened, and every entry decoded) and the second time (the loader's memory), plus the same
// 1,000 loads straight from an archive opened from its file, without the manager.

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "res/AssetBundleMgr.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using hk::AssetBundleMgr;

constexpr int ASSETS = 1000;

// A packaged archive "bench.bundle" of ASSETS entries of about 200 bytes, made once.
class Fixture
{
public:
    Fixture() : m_root(fs::temp_directory_path() / ("hk-bench-res-" + std::to_string(::getpid())))
    {
        hk::engine::Debug::SetConsoleEcho(false);
        fs::create_directories(m_root / "StreamingAssets/res");
        hk::engine::ZipWriter writer((m_root / "StreamingAssets/res/bench.bundle").string());
        for (int i = 0; i < ASSETS; ++i)
        {
            std::string uri = "Bench/t" + std::to_string(i) + ".txt";
            writer.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + uri,
                            "<item id=\"" + std::to_string(i) + "\" " + std::string(170, 'x') + "/>");
            m_uris.push_back(std::move(uri));
        }
        writer.Commit();
        hk::engine::Application::SetPaths(m_root.string(), (m_root / "StreamingAssets").string(),
                                          (m_root / "writable").string());
    }
    ~Fixture() { fs::remove_all(m_root); }

    const std::vector<std::string>& uris() const { return m_uris; }
    std::string archive() const { return (m_root / "StreamingAssets/res/bench.bundle").string(); }

private:
    fs::path m_root;
    std::vector<std::string> m_uris;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

void BM_LoadAssetFirstTime(benchmark::State& state)
{
    auto& mgr = AssetBundleMgr::instance();
    for (auto _ : state)
    {
        mgr.Reset();
        for (const std::string& uri : Files().uris())
            benchmark::DoNotOptimize(mgr.LoadAsset(uri));
    }
    state.SetItemsProcessed(state.iterations() * ASSETS);
}
BENCHMARK(BM_LoadAssetFirstTime)->Unit(benchmark::kMillisecond);

void BM_LoadAssetSecondTime(benchmark::State& state)
{
    auto& mgr = AssetBundleMgr::instance();
    mgr.Reset();
    for (const std::string& uri : Files().uris())
        mgr.LoadAsset(uri);
    for (auto _ : state)
        for (const std::string& uri : Files().uris())
            benchmark::DoNotOptimize(mgr.LoadAsset(uri));
    state.SetItemsProcessed(state.iterations() * ASSETS);
}
BENCHMARK(BM_LoadAssetSecondTime)->Unit(benchmark::kMicrosecond);

void BM_ArchiveOpenAndLoadAll(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto bundle = hk::engine::AssetBundle::LoadFromFile(Files().archive());
        for (const auto& entry : bundle->entries())
            benchmark::DoNotOptimize(bundle->LoadAsset(entry.name));
    }
    state.SetItemsProcessed(state.iterations() * ASSETS);
}
BENCHMARK(BM_ArchiveOpenAndLoadAll)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
