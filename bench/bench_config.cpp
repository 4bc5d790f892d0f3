// Configuration tables: loading a 20,000-row table of five attributes per row through
// ConfigFile<T> (from the opened configuration archive, the text asset already decoded), against
// parsing the same text with pugixml and walking every attribute without storing anything; the
// rows alone (InitFile over a parsed document); and the hit path of a lookup by key, with the
// allocations it makes counted. Both parse a copy of the text in place, with the same options.
// Freeing a table, or the baseline's document and its copy of the text, is left out of the
// timings: tables live for the whole run. The memory a load touches is new to the process on
// every iteration (the allocator hands freed memory back), for the baseline's document as for
// the table's rows, so both pay its page faults as a load at start-up does; "faults" counts them
// per iteration.

#include "engine/assets/AssetBundle.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "res/AssetBundleMgr.h"
#include "res/ConfigFile.h"
#include "res/ConfigText.h"
#include "res/ResourceManager.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;
using hk::AssetBundleMgr;

constexpr int ROWS = 20000;

// The process's minor page faults so far: what a load pays for memory new to it.
long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The bytes the allocator has handed out and not taken back.
std::size_t HeldBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The page faults per iteration of a run's timed and untimed parts together, from `before`.
void CountFaults(benchmark::State& state, long before)
{
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(MinorFaults() - before), benchmark::Counter::kAvgIterations);
}

// A row of five attributes (an id key, two texts, two numbers) whose texts are of type Text.
template <typename Text> class BenchRowOf final : public hk::ConfigItem
{
public:
    std::int32_t id = 0;
    Text editorPath;
    Text desc;
    float weight = 0.0f;
    std::uint32_t count = 0;

    std::string GetKey() const override { return std::to_string(id); }
    const hk::ObjectParser::Type& GetType() const override
    {
        static const auto type = hk::ObjectParser::Type::Of<BenchRowOf>({
            {"id", &BenchRowOf::id},
            {"editorPath", &BenchRowOf::editorPath},
            {"desc", &BenchRowOf::desc},
            {"weight", &BenchRowOf::weight},
            {"count", &BenchRowOf::count},
        });
        return type;
    }
};

// The row the target is measured on: the field types of the real rows (texts as ConfigText).
using BenchRow = BenchRowOf<hk::ConfigText>;
// Heap strings for its texts: what a row class pays for std::string fields whose texts are too
// long for the string's own buffer.
using BenchStringRow = BenchRowOf<std::string>;
// Plain views into the table's arena.
using BenchViewRow = BenchRowOf<std::string_view>;

std::string TableText()
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<resources>\n";
    for (int i = 0; i < ROWS; ++i)
    {
        const std::string n = std::to_string(i);
        text += "  <item id=\"" + n + "\" editorPath=\"BaseRes/Panels/Panel" + n + ".prefab\" desc=\"panel number " +
                n + "\" weight=\"" + std::to_string(i % 100) + ".25\" count=\"" + std::to_string(i * 3) + "\"/>\n";
    }
    return text + "</resources>\n";
}

// The configuration archive with the table "resources", opened as at start-up.
class Fixture
{
public:
    Fixture() : m_root(fs::temp_directory_path() / ("hk-bench-config-" + std::to_string(::getpid())))
    {
        hk::engine::Debug::SetConsoleEcho(false);
        hk::engine::Application::SetPaths(m_root.string(), (m_root / "StreamingAssets").string(),
                                          (m_root / "writable").string());
        fs::create_directories(AssetBundleMgr::updatePath());
        m_text = TableText();
        hk::engine::ZipWriter writer(AssetBundleMgr::updatePath() + "normal_cfg.bundle");
        writer.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + "Normal_cfg/resources.xml", m_text);
        writer.Commit();
        AssetBundleMgr::instance().PreloadAssetBundles();
    }
    ~Fixture() { fs::remove_all(m_root); }

    const std::string& text() const { return m_text; }

private:
    fs::path m_root;
    std::string m_text;
};

Fixture& Files()
{
    static Fixture fixture;
    return fixture;
}

template <class Row> void BM_ConfigFileLoad(benchmark::State& state)
{
    Files();
    const long faults = MinorFaults();
    std::size_t held = 0;
    for (auto _ : state)
    {
        const std::size_t before = HeldBytes();
        auto table = std::make_unique<hk::ConfigFile<Row>>("resources");
        benchmark::DoNotOptimize(table->GetAllItems().size());
        state.PauseTiming();
        held = HeldBytes() - before;
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    CountFaults(state, faults);
    // What a loaded table holds, per row.
    state.counters["bytes_per_row"] = static_cast<double>(held) / ROWS;
}
// The target row; the real "resources" row class (which reads three of the five attributes and
// derives its name); text fields as heap strings and as plain views.
BENCHMARK(BM_ConfigFileLoad<BenchRow>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFileLoad<hk::ResourceConfigItem>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFileLoad<BenchStringRow>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFileLoad<BenchViewRow>)->Unit(benchmark::kMillisecond);

// A parse as the loader makes it: a copy of the text parsed in place, with the options and
// encoding the loader parses a table with. The copy and the document are left for the caller to
// free, outside the timing.
void ParseCopy(const std::string& text, std::unique_ptr<char[]>& copy, pugi::xml_document& doc)
{
    copy = std::make_unique_for_overwrite<char[]>(text.size());
    std::memcpy(copy.get(), text.data(), text.size());
    doc.load_buffer_inplace(copy.get(), text.size(), pugi::parse_default, pugi::encoding_utf8);
}

void BM_PugixmlParseAndWalk(benchmark::State& state)
{
    const std::string& text = Files().text();
    const long faults = MinorFaults();
    for (auto _ : state)
    {
        auto doc = std::make_unique<pugi::xml_document>();
        std::unique_ptr<char[]> copy;
        ParseCopy(text, copy, *doc);
        std::size_t seen = 0;
        for (pugi::xml_node item : doc->document_element().children("item"))
            for (pugi::xml_attribute a : item.attributes())
                seen += static_cast<std::size_t>(a.name()[0]) + static_cast<std::size_t>(a.value()[0]);
        benchmark::DoNotOptimize(seen);
        state.PauseTiming();
        doc.reset();
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
    CountFaults(state, faults);
}
BENCHMARK(BM_PugixmlParseAndWalk)->Unit(benchmark::kMillisecond);

// The parse alone, for reading the figures above: what is left of a load is the rows' work.
void BM_PugixmlParseOnly(benchmark::State& state)
{
    const std::string& text = Files().text();
    for (auto _ : state)
    {
        auto doc = std::make_unique<pugi::xml_document>();
        std::unique_ptr<char[]> copy;
        ParseCopy(text, copy, *doc);
        benchmark::DoNotOptimize(doc.get());
        state.PauseTiming();
        doc.reset();
        copy.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_PugixmlParseOnly)->Unit(benchmark::kMillisecond);

// The rows alone: InitFile over a document parsed beforehand.
template <class Row> void BM_ConfigFileInitFileOnly(benchmark::State& state)
{
    std::unique_ptr<hk::XmlDocument> doc = hk::XMLUtil::getXMLFromString(Files().text());
    for (auto _ : state)
    {
        state.PauseTiming();
        auto table = std::make_unique<hk::ConfigFile<Row>>("absent");
        state.ResumeTiming();
        benchmark::DoNotOptimize(table->InitFile(doc.get()));
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * ROWS);
}
BENCHMARK(BM_ConfigFileInitFileOnly<BenchRow>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFileInitFileOnly<BenchStringRow>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigFileInitFileOnly<BenchViewRow>)->Unit(benchmark::kMillisecond);

// Lookups of present keys; "allocs" is the number of allocations per lookup.
void BM_ConfigFileGetItemHit(benchmark::State& state)
{
    Files();
    hk::ConfigFile<BenchRow> table("resources");
    std::vector<std::string> keys;
    for (int i = 0; i < ROWS; i += 7)
        keys.push_back(std::to_string(i));
    std::size_t next = 0;
    const std::size_t before = hk::bench::Allocations();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(table.GetItem(keys[next]));
        next = next + 1 == keys.size() ? 0 : next + 1;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(hk::bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ConfigFileGetItemHit);

void BM_ResourceManagerGetResourceItemHit(benchmark::State& state)
{
    Files();
    hk::ResourceManager::instance().Init();
    std::int32_t id = 0;
    const std::size_t before = hk::bench::Allocations();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(hk::ResourceManager::instance().GetResourceItem(id));
        id = id + 7 >= ROWS ? 0 : id + 7;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(hk::bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ResourceManagerGetResourceItemHit);
} // namespace

BENCHMARK_MAIN();
