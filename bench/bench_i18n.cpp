// Localised strings: the hit path of I18N.GetString (one hash probe, the stored text handed out
// without a copy), with the allocations it makes counted, and a string used as a composite
// format with three arguments, as the network statistics lines use them.

#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "res/AssetBundleMgr.h"
#include "support/AllocationCounter.h"
#include "ui/I18N.h"
#include "ui/LanguageMgr.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using hk::AssetBundleMgr;

constexpr int STRINGS = 5000;

// The configuration archive with a table of STRINGS localised strings, read as at start-up.
class Fixture
{
public:
    Fixture() : m_root(fs::temp_directory_path() / ("hk-bench-i18n-" + std::to_string(::getpid())))
    {
        hk::engine::Debug::SetConsoleEcho(false);
        hk::engine::Application::SetPaths(m_root.string(), (m_root / "StreamingAssets").string(),
                                          (m_root / "writable").string());
        fs::create_directories(AssetBundleMgr::updatePath());
        std::string text = "<root>\n";
        for (int i = 0; i < STRINGS; ++i)
        {
            const std::string n = std::to_string(i);
            text += "<item key=\"" + n + "\" value_zh=\"字符串 " + n + " 共{0}个\" value_zh_tw=\"字串 " + n +
                    "\" english=\"String " + n + ": {0} bytes / {1:N3} KB / {2:N6} M\"/>\n";
        }
        text += "</root>\n";
        hk::engine::ZipWriter writer(AssetBundleMgr::updatePath() + "normal_cfg.bundle");
        writer.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + "Normal_cfg/i18nAppStrings.xml", text);
        writer.Commit();
        AssetBundleMgr::instance().PreloadAssetBundles();
        hk::I18N::instance().Init();
        hk::LanguageMgr::instance().language = hk::LanguageType::English;
    }
    ~Fixture() { fs::remove_all(m_root); }

private:
    fs::path m_root;
};

void Strings()
{
    static Fixture fixture;
}

// Present ids; "allocs" is the number of allocations per look-up.
void BM_I18NGetStringHit(benchmark::State& state)
{
    Strings();
    std::vector<std::int32_t> keys;
    for (std::int32_t i = 0; i < STRINGS; i += 7)
        keys.push_back(i);
    std::size_t next = 0;
    const std::size_t before = hk::bench::Allocations();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(hk::I18N::instance().GetString(keys[next]).data());
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(hk::bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_I18NGetStringHit);

void BM_I18NGetStrFormatted(benchmark::State& state)
{
    Strings();
    const std::vector<hk::FormatArg> args{30, 30 / 1024.0f, 30 / 1024.0f / 1024.0f};
    for (auto _ : state)
        benchmark::DoNotOptimize(hk::I18N::GetStr(2, args));
}
BENCHMARK(BM_I18NGetStrFormatted);
} // namespace

BENCHMARK_MAIN();
