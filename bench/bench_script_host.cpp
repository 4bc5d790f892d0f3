// The script host's crossings against hand-written Lua C code.
//
// Lua to native, 1000 calls per iteration in a Lua loop: an instance method bound with the
// binder against a hand-written lua_CFunction on a hand-made userdata (one number argument, one
// result), checked the usual way (luaL_checkudata) and the fastest way (its metatable compared
// with one held in an upvalue), and a read-only property read against a hand-written __index.
//
// Native to Lua: LuaManager calling a Lua function of two arguments by its dotted name, in
// both forms (the array of values of scripts' contract, and the typed form for native hot
// paths), against a raw lua_pcall of the same function (target for the typed form: at most
// 1.3 times its time), bare and under a traceback message handler as the host's calls are.
//
// Compare within one run: --benchmark_enable_random_interleaving=true
// --benchmark_repetitions=10, taking each benchmark's fastest repetition.

#include "script/LuaManager.h"
#include "script/binding/Binder.h"

#include <benchmark/benchmark.h>
#include <cstring>

namespace
{
using hk::LuaManager;
using hk::lua::LuaFunction;
using hk::lua::LuaValue;

constexpr int CALLS = 1000;
constexpr const char* HAND_METATABLE = "bench.HandCounter";
constexpr const char* HAND_PROPERTY_METATABLE = "bench.HandProperty";

struct Counter
{
    double value = 1;
    double Step(double by) { return value += by; }
};

struct HandCounter
{
    double value = 1;
};

int HandStep(lua_State* L)
{
    auto* c = static_cast<HandCounter*>(luaL_checkudata(L, 1, HAND_METATABLE));
    c->value += luaL_checknumber(L, 2);
    lua_pushnumber(L, c->value);
    return 1;
}

// The same check against the metatable in upvalue 1: no registry look-up by name.
int HandStepFast(lua_State* L)
{
    if (!lua_getmetatable(L, 1) || !lua_rawequal(L, -1, lua_upvalueindex(1)))
        return luaL_typerror(L, 1, HAND_METATABLE);
    lua_pop(L, 1);
    auto* c = static_cast<HandCounter*>(lua_touserdata(L, 1));
    c->value += luaL_checknumber(L, 2);
    lua_pushnumber(L, c->value);
    return 1;
}

// __index of the property object: "value", else nil.
int HandIndex(lua_State* L)
{
    auto* c = static_cast<HandCounter*>(luaL_checkudata(L, 1, HAND_PROPERTY_METATABLE));
    const char* key = luaL_checkstring(L, 2);
    if (std::strcmp(key, "value") == 0)
        lua_pushnumber(L, c->value);
    else
        lua_pushnil(L);
    return 1;
}

// A counter whose methods are its metatable's __index table (upvalue 1 names the metatable).
int NewHandCounter(lua_State* L)
{
    new (lua_newuserdata(L, sizeof(HandCounter))) HandCounter{};
    luaL_getmetatable(L, lua_tostring(L, lua_upvalueindex(1)));
    lua_setmetatable(L, -2);
    return 1;
}

class Fixture
{
public:
    Fixture()
    {
        hk::lua::LuaState& lua = *LuaManager::GetInstance().lua;
        lua_State* L = lua.L();
        luaL_newmetatable(L, HAND_METATABLE);
        lua_newtable(L);
        lua_pushcfunction(L, &HandStep);
        lua_setfield(L, -2, "Step");
        lua_pushvalue(L, -2);
        lua_pushcclosure(L, &HandStepFast, 1);
        lua_setfield(L, -2, "StepFast");
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        luaL_newmetatable(L, HAND_PROPERTY_METATABLE);
        lua_pushcfunction(L, &HandIndex);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
        lua_pushstring(L, HAND_METATABLE);
        lua_pushcclosure(L, &NewHandCounter, 1);
        lua_setglobal(L, "NewHandCounter");
        lua_pushstring(L, HAND_PROPERTY_METATABLE);
        lua_pushcclosure(L, &NewHandCounter, 1);
        lua_setglobal(L, "NewHandProperty");
        hk::lua::Class<Counter>(lua, "Counter")
            .Constructor<>()
            .Method<&Counter::Step>("Step")
            .Property<&Counter::value>("value");
        lua.DoString(R"(
            Loops = {}
            local hand, handProperty, bound = NewHandCounter(), NewHandProperty(), Counter.New()
            function Loops.handMethod(n)
                local c, x = hand, 0
                for i = 1, n do x = c:Step(1) end
                return x
            end
            function Loops.handMethodFast(n)
                local c, x = hand, 0
                for i = 1, n do x = c:StepFast(1) end
                return x
            end
            function Loops.boundMethod(n)
                local c, x = bound, 0
                for i = 1, n do x = c:Step(1) end
                return x
            end
            function Loops.handProperty(n)
                local c, x = handProperty, 0
                for i = 1, n do x = x + c.value end
                return x
            end
            function Loops.boundProperty(n)
                local c, x = bound, 0
                for i = 1, n do x = x + c.value end
                return x
            end
            LuaBench = {}
            function LuaBench.Add(a, b) return a + b end)");
    }

    static void RunLoop(benchmark::State& state, const char* loop)
    {
        const LuaFunction* fn = LuaManager::GetInstance().lua->GetFunction(std::string("Loops.") + loop);
        for (auto _ : state)
            benchmark::DoNotOptimize(fn->Call<double>(CALLS));
        state.SetItemsProcessed(state.iterations() * CALLS);
    }
};

void Shared()
{
    static Fixture fixture;
}

void BM_HandWrittenMethod(benchmark::State& state)
{
    Shared();
    Fixture::RunLoop(state, "handMethod");
}
BENCHMARK(BM_HandWrittenMethod);

void BM_HandWrittenMethodFastCheck(benchmark::State& state)
{
    Shared();
    Fixture::RunLoop(state, "handMethodFast");
}
BENCHMARK(BM_HandWrittenMethodFastCheck);

void BM_BoundMethod(benchmark::State& state)
{
    Shared();
    Fixture::RunLoop(state, "boundMethod");
}
BENCHMARK(BM_BoundMethod);

void BM_HandWrittenPropertyRead(benchmark::State& state)
{
    Shared();
    Fixture::RunLoop(state, "handProperty");
}
BENCHMARK(BM_HandWrittenPropertyRead);

void BM_BoundPropertyRead(benchmark::State& state)
{
    Shared();
    Fixture::RunLoop(state, "boundProperty");
}
BENCHMARK(BM_BoundPropertyRead);

// The two raw baselines: a bare lua_pcall, and the same call under the traceback message
// handler that every call of the host runs under (the form a real caller needs, to report
// where an error came from).
template <bool HANDLER> void RawPcall(benchmark::State& state)
{
    Shared();
    lua_State* L = LuaManager::GetInstance().lua->L();
    lua_getglobal(L, "LuaBench");
    lua_getfield(L, -1, "Add");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_getglobal(L, "debug");
    lua_getfield(L, -1, "traceback");
    const int handler = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 2);
    double x = 0;
    for (auto _ : state)
    {
        if constexpr (HANDLER)
            lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, x);
        lua_pushnumber(L, 1);
        if (lua_pcall(L, 2, 1, HANDLER ? -4 : 0) != 0)
        {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        x = lua_tonumber(L, -1);
        lua_pop(L, HANDLER ? 2 : 1);
    }
    benchmark::DoNotOptimize(x);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    luaL_unref(L, LUA_REGISTRYINDEX, handler);
    state.SetItemsProcessed(state.iterations());
}

void BM_RawPcall(benchmark::State& state)
{
    RawPcall<false>(state);
}
BENCHMARK(BM_RawPcall);

void BM_RawPcallWithHandler(benchmark::State& state)
{
    RawPcall<true>(state);
}
BENCHMARK(BM_RawPcallWithHandler);

void BM_LuaManagerCallByName(benchmark::State& state)
{
    Shared();
    LuaManager& host = LuaManager::GetInstance();
    std::string name = "LuaBench.Add";
    benchmark::DoNotOptimize(name);
    double x = 0;
    for (auto _ : state)
        x = *host.Call<double>(name, x, 1);
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LuaManagerCallByName);

// The binding layer's own call by name on the same state: what the manager adds on top.
void BM_StateCallByName(benchmark::State& state)
{
    Shared();
    hk::lua::LuaState& lua = *LuaManager::GetInstance().lua;
    std::string name = "LuaBench.Add";
    benchmark::DoNotOptimize(name);
    double x = 0;
    for (auto _ : state)
        x = *lua.CallFunction<double>(name, x, 1);
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateCallByName);

void BM_LuaManagerCallFunctionWithValueArrays(benchmark::State& state)
{
    Shared();
    LuaManager& host = LuaManager::GetInstance();
    std::string name = "LuaBench.Add";
    benchmark::DoNotOptimize(name);
    double x = 0;
    for (auto _ : state)
    {
        const LuaValue args[] = {x, 1};
        x = host.CallFunction(name, args)->front().Number();
    }
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LuaManagerCallFunctionWithValueArrays);
} // namespace

BENCHMARK_MAIN();
