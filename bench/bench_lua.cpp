// The cost of crossing between Lua and native code through the binding layer.
//
// Lua to native: a Lua loop calls a native function 1000 times per iteration. A bound static
// function taking two numbers and returning one is measured against a hand-written
// lua_CFunction doing the same (target: at most 1.15 times its time); a bound instance method
// and a read-only property read are reported beside them.
//
// Native to Lua: a Lua function of two arguments is called by its dotted name through the
// per-name cache of function references, against a raw lua_pcall of the same function
// (target: at most 1.3 times its time). Two steps in between are reported: the raw call with
// the traceback message handler that every call of the binding layer runs under, and the
// call through a function reference already looked up; and calls by eight names in turn,
// which miss the cache's shortcut for a repeated name.
//
// The machine's state moves these figures by several per cent between runs; compare them
// within one run, e.g. --benchmark_enable_random_interleaving=true --benchmark_repetitions=10,
// taking each benchmark's fastest repetition.

#include "script/binding/Binder.h"
#include "script/binding/LuaState.h"

#include <array>
#include <benchmark/benchmark.h>
#include <string>

namespace
{
using hk::lua::Class;
using hk::lua::LuaFunction;
using hk::lua::LuaState;

constexpr int CALLS = 1000;

int HandWrittenAdd(lua_State* L)
{
    lua_pushnumber(L, luaL_checknumber(L, 1) + luaL_checknumber(L, 2));
    return 1;
}

double Add(double a, double b)
{
    return a + b;
}

struct Counter
{
    double value = 1;
    double Step(double by) { return value += by; }
};

struct Natives
{
};

class Fixture
{
public:
    Fixture()
    {
        lua_register(lua.L(), "handAdd", &HandWrittenAdd);
        Class<Natives>(lua, "Natives").Static<&Add>("Add");
        Class<Counter>(lua, "Counter")
            .Constructor<>()
            .Method<&Counter::Step>("Step")
            .Property<&Counter::value>("value");
        lua.DoString(R"(
            Loops = {}
            function Loops.hand(n)
                local f, x = handAdd, 0
                for i = 1, n do x = f(x, i) end
                return x
            end
            function Loops.bound(n)
                local f, x = Natives.Add, 0
                for i = 1, n do x = f(x, i) end
                return x
            end
            local counter = Counter.New()
            function Loops.method(n)
                local c, x = counter, 0
                for i = 1, n do x = c:Step(1) end
                return x
            end
            function Loops.property(n)
                local c, x = counter, 0
                for i = 1, n do x = x + c.value end
                return x
            end
            LuaBench = {}
            function LuaBench.Add(a, b) return a + b end
            for i = 0, 7 do LuaBench["Add" .. i] = function(a, b) return a + b end end)");
    }

    void RunLoop(benchmark::State& state, const char* loop)
    {
        const LuaFunction* fn = lua.GetFunction(std::string("Loops.") + loop);
        for (auto _ : state)
            benchmark::DoNotOptimize(fn->Call<double>(CALLS));
        state.SetItemsProcessed(state.iterations() * CALLS);
    }

    LuaState lua;
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_LuaCallsHandWrittenFunction(benchmark::State& state)
{
    Shared().RunLoop(state, "hand");
}
BENCHMARK(BM_LuaCallsHandWrittenFunction);

void BM_LuaCallsBoundStaticFunction(benchmark::State& state)
{
    Shared().RunLoop(state, "bound");
}
BENCHMARK(BM_LuaCallsBoundStaticFunction);

void BM_LuaCallsBoundMethod(benchmark::State& state)
{
    Shared().RunLoop(state, "method");
}
BENCHMARK(BM_LuaCallsBoundMethod);

void BM_LuaReadsBoundProperty(benchmark::State& state)
{
    Shared().RunLoop(state, "property");
}
BENCHMARK(BM_LuaReadsBoundProperty);

void BM_NativeCallsLuaWithRawPcall(benchmark::State& state)
{
    lua_State* L = Shared().lua.L();
    lua_getglobal(L, "LuaBench");
    lua_getfield(L, -1, "Add");
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    double x = 0;
    for (auto _ : state)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, x);
        lua_pushnumber(L, 1);
        if (lua_pcall(L, 2, 1, 0) != 0)
        {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        x = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    benchmark::DoNotOptimize(x);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeCallsLuaWithRawPcall);

void BM_NativeCallsLuaWithRawPcallAndHandler(benchmark::State& state)
{
    lua_State* L = Shared().lua.L();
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
        lua_rawgeti(L, LUA_REGISTRYINDEX, handler);
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
        lua_pushnumber(L, x);
        lua_pushnumber(L, 1);
        if (lua_pcall(L, 2, 1, -4) != 0)
        {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
        x = lua_tonumber(L, -1);
        lua_pop(L, 2);
    }
    benchmark::DoNotOptimize(x);
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    luaL_unref(L, LUA_REGISTRYINDEX, handler);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeCallsLuaWithRawPcallAndHandler);

void BM_NativeCallsLuaThroughReference(benchmark::State& state)
{
    const LuaFunction* fn = Shared().lua.GetFunction("LuaBench.Add");
    double x = 0;
    for (auto _ : state)
        x = fn->Call<double>(x, 1);
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeCallsLuaThroughReference);

void BM_NativeCallsLuaByCachedName(benchmark::State& state)
{
    LuaState& lua = Shared().lua;
    // A name known only at run time, as most callers have.
    std::string name = "LuaBench.Add";
    benchmark::DoNotOptimize(name);
    double x = 0;
    for (auto _ : state)
        x = *lua.CallFunction<double>(name, x, 1);
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeCallsLuaByCachedName);

// Eight names in turn, as the callers of one frame use them: no call repeats the name before
// it, so each one takes the hash probe of the cache.
void BM_NativeCallsLuaByCachedNamesInTurn(benchmark::State& state)
{
    LuaState& lua = Shared().lua;
    std::array<std::string, 8> names;
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = "LuaBench.Add" + std::to_string(i);
    benchmark::DoNotOptimize(names);
    double x = 0;
    std::size_t next = 0;
    for (auto _ : state)
    {
        x = *lua.CallFunction<double>(names[next], x, 1);
        next = (next + 1) % names.size();
    }
    benchmark::DoNotOptimize(x);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NativeCallsLuaByCachedNamesInTurn);
} // namespace

BENCHMARK_MAIN();
