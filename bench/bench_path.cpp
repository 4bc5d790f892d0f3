// Grid path-finding.
//
// AStarFind on a 64 × 64 map with 200 entities, over 512 start/end pairs in turn, against a
// plain search written here with the same neighbour order, costs, tie order and expansion
// bound, on flat arrays and without the class's bookkeeping (target: at most 1.5 times its
// time). The fixture first checks that both find the same paths.
//
// AddET on a 32 × 32 map with 200 entities placed: each iteration adds one entity and removes
// it again, so the map stays the same. "allocs" counts allocations per call: a search
// allocates only the path it returns, never per expansion.
//
// AddET from Lua (LuaJIT or PUC Lua, as built) against the same native call (target: at most
// 1.3 times its time); the entity is removed again through a bare C function in both.
//
// Compare within one run: --benchmark_repetitions=10 --benchmark_report_aggregates_only=true,
// pinned with taskset.

#include "path/AStar.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>
#include <random>
#include <tuple>
#include <vector>

namespace
{
using hk::AStar;
using hk::engine::Vector2;

struct Cell
{
    int x;
    int y;
};

// The plain search: whole cells, a blocked flag per cell, a heap of node indices.
class PlainSearch
{
public:
    PlainSearch(int w, int h) : m_w(w), m_h(h), m_blocked(static_cast<std::size_t>(w * h)), m_stamp(m_blocked.size()) {}
    void Block(Cell c) { m_blocked[Index(c)] = 1; }

    // The path's cells from the end back to the start, or empty.
    std::vector<Cell> Find(Cell start, Cell end)
    {
        static constexpr int STEPS[8][3] = {{-1, 0, 10}, {-1, 1, 14}, {-1, -1, 14}, {1, 0, 10},
                                            {1, -1, 14}, {1, 1, 14},  {0, -1, 10},  {0, 1, 10}};
        ++m_search;
        m_nodes.clear();
        m_open.clear();
        const auto later = [this](int a, int b)
        {
            const Node& x = m_nodes[static_cast<std::size_t>(a)];
            const Node& y = m_nodes[static_cast<std::size_t>(b)];
            return std::tie(x.g, x.f, a) > std::tie(y.g, y.f, b);
        };
        const auto open = [&](int parent, Cell c, int f)
        {
            if (Inside(c))
            {
                if (m_stamp[Index(c)] == m_search)
                    return -1;
                m_stamp[Index(c)] = m_search;
                m_closed[Index(c)] = 0;
            }
            const int h = 10 * std::abs(end.x - c.x) + 10 * std::abs(end.y - c.y);
            m_nodes.push_back({c, parent, f, f + h});
            m_open.push_back(static_cast<int>(m_nodes.size()) - 1);
            std::push_heap(m_open.begin(), m_open.end(), later);
            return static_cast<int>(m_nodes.size()) - 1;
        };
        if (m_closed.size() != m_blocked.size())
            m_closed.assign(m_blocked.size(), 0);
        open(-1, start, 0);
        int reached = -1;
        for (int expansions = 1;; ++expansions)
        {
            std::pop_heap(m_open.begin(), m_open.end(), later);
            const int current = m_open.back();
            m_open.pop_back();
            const Cell at = m_nodes[static_cast<std::size_t>(current)].cell;
            const int f = m_nodes[static_cast<std::size_t>(current)].f;
            if (Inside(at))
                m_closed[Index(at)] = 1;
            for (const auto& s : STEPS)
            {
                const Cell next{at.x + s[0], at.y + s[1]};
                if (!Inside(next) || m_blocked[Index(next)] ||
                    (m_stamp[Index(next)] == m_search && m_closed[Index(next)]))
                    continue;
                const int added = open(current, next, f + s[2]);
                if (added >= 0 && next.x == end.x && next.y == end.y)
                    reached = added;
            }
            if (reached >= 0 || expansions >= AStar::MAX_EXPANSIONS || m_open.empty())
                break;
        }
        std::vector<Cell> path;
        for (int i = reached; i >= 0; i = m_nodes[static_cast<std::size_t>(i)].parent)
            path.push_back(m_nodes[static_cast<std::size_t>(i)].cell);
        return path;
    }

private:
    struct Node
    {
        Cell cell;
        int parent;
        int f;
        int g;
    };
    bool Inside(Cell c) const { return c.x >= 0 && c.x < m_w && c.y >= 0 && c.y < m_h; }
    std::size_t Index(Cell c) const { return static_cast<std::size_t>(c.x * m_h + c.y); }

    int m_w;
    int m_h;
    std::vector<char> m_blocked;
    std::vector<std::uint32_t> m_stamp;
    std::vector<char> m_closed;
    std::uint32_t m_search = 0;
    std::vector<Node> m_nodes;
    std::vector<int> m_open;
};

constexpr int SIDE = 64;
constexpr int ENTITIES = 200;
constexpr int PAIRS = 512;

struct SearchSetup
{
    AStar astar;
    PlainSearch plain{SIDE, SIDE};
    std::vector<std::pair<Cell, Cell>> pairs;
    bool same = true;
    int found = 0;

    SearchSetup()
    {
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> coord(0, SIDE - 1);
        // Without a map size AddET places nothing; the entities are then put on random cells.
        for (int i = 0; i < ENTITIES; ++i)
            astar.AddET();
        astar.SetData({0, 0}, {0, 0}, {SIDE, SIDE}, 0);
        for (int id = 1; id <= ENTITIES; ++id)
        {
            const Cell c{coord(rng), coord(rng)};
            astar.SetETPos(id, {static_cast<float>(c.x), static_cast<float>(c.y)});
            if (id > 2)
                plain.Block(c);
        }
        // Pairs near enough that many searches succeed within their 50 expansions.
        std::uniform_int_distribution<int> offset(-30, 30);
        while (pairs.size() < PAIRS)
        {
            const Cell s{coord(rng), coord(rng)};
            const Cell e{s.x + offset(rng), s.y + offset(rng)};
            if (e.x >= 0 && e.x < SIDE && e.y >= 0 && e.y < SIDE)
                pairs.emplace_back(s, e);
        }
        for (const auto& [s, e] : pairs)
        {
            const auto ours = astar.AStarFind(ToPos(s), ToPos(e), {});
            const auto theirs = plain.Find(s, e);
            found += ours.empty() ? 0 : 1;
            same = same && ours.size() == theirs.size() &&
                   std::equal(ours.begin(), ours.end(), theirs.begin(),
                              [](const hk::AStartChild& n, Cell c)
                              { return n.pos.x == static_cast<float>(c.x) && n.pos.y == static_cast<float>(c.y); });
        }
    }
    static Vector2 ToPos(Cell c) { return {static_cast<float>(c.x), static_cast<float>(c.y)}; }
};

SearchSetup& Searches()
{
    static SearchSetup setup;
    return setup;
}

void BM_AStarFind(benchmark::State& state)
{
    SearchSetup& s = Searches();
    if (!s.same)
        state.SkipWithError("the class and the plain search disagree");
    std::size_t next = 0;
    const std::size_t before = hk::bench::Allocations();
    for (auto _ : state)
    {
        const auto& [from, to] = s.pairs[next];
        benchmark::DoNotOptimize(s.astar.AStarFind(SearchSetup::ToPos(from), SearchSetup::ToPos(to), {}));
        next = next + 1 == s.pairs.size() ? 0 : next + 1;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(hk::bench::Allocations() - before), benchmark::Counter::kAvgIterations);
    state.counters["found"] = static_cast<double>(s.found) / PAIRS;
}
BENCHMARK(BM_AStarFind);

void BM_PlainSearch(benchmark::State& state)
{
    SearchSetup& s = Searches();
    std::size_t next = 0;
    for (auto _ : state)
    {
        const auto& [from, to] = s.pairs[next];
        benchmark::DoNotOptimize(s.plain.Find(from, to));
        next = next + 1 == s.pairs.size() ? 0 : next + 1;
    }
}
BENCHMARK(BM_PlainSearch);

// A 32 × 32 map from corner to corner with 200 entities that AddET placed.
void PlaceEntities(AStar& a)
{
    a.SetData({0, 0}, {31, 31}, {32, 32}, 0);
    for (int i = 0; i < ENTITIES; ++i)
        a.AddET();
}

// The shared instance, emptied, with the entities placed.
AStar& FreshInstance()
{
    AStar& a = AStar::getInstance();
    a = AStar();
    PlaceEntities(a);
    return a;
}

void BM_AddET(benchmark::State& state)
{
    AStar& a = FreshInstance();
    const std::size_t before = hk::bench::Allocations();
    for (auto _ : state)
        a.RemoveET(a.AddET());
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(hk::bench::Allocations() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AddET)->Unit(benchmark::kMicrosecond);

int RemoveFromBench(lua_State* L)
{
    AStar::getInstance().RemoveET(static_cast<std::int32_t>(lua_tonumber(L, 1)));
    return 0;
}

void BM_AddETFromLua(benchmark::State& state)
{
    FreshInstance();
    hk::lua::LuaState lua;
    hk::RegisterPathApi(lua);
    lua_register(lua.L(), "remove", &RemoveFromBench);
    lua.DoString("local a = AStar.getInstance() function Step() remove(a:AddET()) end");
    lua_State* L = lua.L();
    for (auto _ : state)
    {
        lua_getglobal(L, "Step");
        lua_call(L, 0, 0);
    }
}
BENCHMARK(BM_AddETFromLua)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
