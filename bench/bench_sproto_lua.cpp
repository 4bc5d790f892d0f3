// sproto.core from Lua on the reference message PlayerState (178 bytes), to compare with the
// standard's reference Lua binding: each benchmark iteration runs a Lua loop of OPS calls, and
// ns_per_op is one encode (of the same table) or one decode (into a new table, collection
// included).

#include "script/modules/SprotoCore.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr int OPS = 100;

const char* SETUP = R"(
local core = require 'sproto.core'
local sp = core.newproto(core.parse([[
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
]]))
local st = core.querytype(sp, 'PlayerState')
local items = {}
for i = 0, 9 do items[i + 1] = {id = 1001 + i, count = 3 * (i + 1)} end
local value = {level = 57, uid = 100001, gold = 1234567890123, name = 'PlayerName_00042',
               guild = 'guild:DragonKeep', items = items}
local encoded = core.encode(st, value)
assert(#encoded == 178, 'the message does not encode to 178 bytes')
local encode, decode = core.encode, core.decode
function EncodeLoop(n)
    for _ = 1, n do encode(st, value) end
end
function DecodeLoop(n)
    for _ = 1, n do decode(st, encoded) end
end
)";

class Lua
{
public:
    Lua() : m_L(luaL_newstate())
    {
        luaL_openlibs(m_L);
        lua_getglobal(m_L, "package");
        lua_getfield(m_L, -1, "preload");
        lua_pushcfunction(m_L, &luaopen_sproto_core);
        lua_setfield(m_L, -2, "sproto.core");
        lua_pop(m_L, 2);
        if (luaL_dostring(m_L, SETUP) != 0)
        {
            std::fprintf(stderr, "bench_sproto_lua: %s\n", lua_tostring(m_L, -1));
            std::exit(1);
        }
    }
    ~Lua() { lua_close(m_L); }
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

    void Loop(const char* name)
    {
        lua_getglobal(m_L, name);
        lua_pushinteger(m_L, OPS);
        lua_call(m_L, 1, 0);
    }

private:
    lua_State* m_L;
};

void Run(benchmark::State& state, const char* loop)
{
    static Lua lua;
    for (auto _ : state)
        lua.Loop(loop);
    state.counters["ns_per_op"] =
        benchmark::Counter(OPS * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LuaEncode(benchmark::State& state)
{
    Run(state, "EncodeLoop");
}
BENCHMARK(BM_LuaEncode);

void BM_LuaDecode(benchmark::State& state)
{
    Run(state, "DecodeLoop");
}
BENCHMARK(BM_LuaDecode);
} // namespace

BENCHMARK_MAIN();
