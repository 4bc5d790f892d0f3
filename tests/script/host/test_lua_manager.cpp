// The runtime manager's operations on its state: creation, calls by name, tables, reloads, close.

#include "ScriptHostFixture.h"
#include "script/LuaCall.h"
#include "script/LuaScriptException.h"
#include "script/Util.h"

namespace hk::test
{
namespace
{
using lua::LuaValue;

// Exercises the manager's singleton through Host(): calls by dotted name, look-ups, tables,
// reloads, collection and closing. The fixture resets the singleton around each test, so the first
// access in a test body creates a fresh state. Tests usually define globals in Lua, act through
// the manager, then inspect results, log entries and exceptions. A name that does not resolve
// gives an empty result, while a function that fails raises a LuaScriptException.
class LuaManagerTest : public ScriptHostTest
{
};

TEST_F(LuaManagerTest, CreationOpensTheModulesAndRunsTheRegistrarOnce)
{
    int registrations = 0;
    // Installed before the first Eval, since that call creates the state and thereby runs the
    // registrar.
    LuaManager::SetRegistrar(
        [&](lua::LuaState& state)
        {
            ++registrations;
            state.DoString("Registered = true");
        });
    EXPECT_TRUE(Eval<bool>("return Registered"));
    EXPECT_EQ(registrations, 1);
    EXPECT_EQ(&LuaManager::instance(), &LuaManager::GetInstance());
    // Most modules are looked up in package.loaded without a require, which shows that they were
    // opened at creation and not on demand.
    EXPECT_TRUE(Eval<bool>(R"(
        local loaded = package.loaded
        return loaded.lpeg ~= nil and loaded.bit32 ~= nil and loaded['socket.core'] ~= nil
           and loaded.cjson ~= nil and loaded['cjson.safe'] ~= nil
           and loaded['sproto.core'] ~= nil and type(loaded['sproto.core'].newproto) == 'function'
           and require('cjson') == loaded.cjson and type(Hearthkit.WrapCSObj) == 'table')"));
    EXPECT_EQ(lua_gettop(State().L()), 0);
}

TEST_F(LuaManagerTest, CallFunctionReturnsResultsOrLogsTheMiss)
{
    State().DoString(
        "Game = { Sum = function(a, b) return a + b, 'sum' end, Fail = function() error('fn failed') end }");
    const LuaValue args[] = {2, 3};
    std::optional<std::vector<LuaValue>> results = Host().CallFunction("Game.Sum", args);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 2u);
    EXPECT_EQ((*results)[0].Number(), 5);
    EXPECT_EQ((*results)[1].String(), "sum");
    // LuaCall goes through the same singleton.
    EXPECT_EQ(LuaCall::CallFunc("Game.Sum", args)->at(0).Number(), 5);

    // The checks below address log entries by position, so earlier entries have to go.
    log.Clear();
    EXPECT_FALSE(Host().CallFunction("Game.Missing"));
    EXPECT_FALSE(LuaCall::CallFunc("Nowhere.Fn"));
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].condition, "Lua function Game.Missing not exists");
    EXPECT_EQ(log.entries()[0].type, engine::LogType::Error);
    EXPECT_EQ(log.entries()[1].condition, "Lua function Nowhere.Fn not exists");

    // The typed form: native arguments and result, the same miss and error rules.
    EXPECT_EQ(Host().Call<double>("Game.Sum", 20, 22), 42.0);
    // A miss yields an empty optional, which is distinct from a function that returns 0.
    EXPECT_FALSE(Host().Call<double>("Game.Gone", 1, 2));
    EXPECT_FALSE(Host().Call("Game.Gone"));
    EXPECT_TRUE(log.Contains("Lua function Game.Gone not exists"));
    EXPECT_THROW(Host().Call("Game.Fail"), LuaScriptException);

    try
    {
        Host().CallFunction("Game.Fail");
        FAIL() << "no error";
    }
    catch (const LuaScriptException& e)
    {
        EXPECT_NE(std::string(e.what()).find("fn failed"), std::string::npos);
    }
    // Misses and raised errors must restore the Lua stack just as successful calls do.
    EXPECT_EQ(lua_gettop(State().L()), 0);
}

TEST_F(LuaManagerTest, LookUpsLogMissesOnlyWhenAsked)
{
    State().DoString("M = { f = function() return 7 end }");
    EXPECT_EQ(Host().GetLuaFunc("M.f").Call<int>(), 7);
    EXPECT_EQ(Host().GetFunction("M.f", false).Call<int>(), 7);
    log.Clear();
    EXPECT_TRUE(Host().GetFunction("M.g", false).IsEmpty());
    EXPECT_TRUE(log.entries().empty());
    EXPECT_TRUE(Host().GetFunction("M.g", true).IsEmpty());
    EXPECT_TRUE(Host().GetLuaFunc("M.h").IsEmpty());
    // One entry each for M.g with logging on and for M.h; the silent look-up of M.g added none.
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[1].condition, "Lua function M.h not exists");
    const std::string cached = Host().GetLuaFunDebugStr();
    EXPECT_NE(cached.find("M.f"), std::string::npos);
    // Only names that resolved are listed as cached, so a missed name does not show up.
    EXPECT_EQ(cached.find("M.g"), std::string::npos);
}

TEST_F(LuaManagerTest, TablesAreCreatedAndTakenFromTheStack)
{
    lua::LuaTable t = Host().CreateLuaTable(4, 2);
    t.Set("k", "v");
    t.Set(1, 10);
    lua_State* L = State().L();
    t.Push(L);
    // Takes a second handle to the same table and leaves the value on the stack, so the caller
    // pops it.
    lua::LuaTable again = Host().CheckLuaTable(-1);
    lua_pop(L, 1);
    EXPECT_EQ(again.Get<std::string>("k"), "v");
    // Key 1 is the only array entry; the text key k does not count towards the length.
    EXPECT_EQ(again.Length(), 1u);
    lua_pushnumber(L, 1);
    EXPECT_THROW(Host().CheckLuaTable(-1), lua::LuaException);
    lua_pop(L, 1);
}

TEST_F(LuaManagerTest, ReloadRunsNamedScriptsAgainAndLogsEach)
{
    Script("counter.lua", "Runs = (Runs or 0) + 1");
    Host().DoFile("counter");
    log.Clear();
    // The empty name and the one starting with -- are skipped without a log entry. Runs is 1 after
    // DoFile, 2 after counter and 3 after counter.lua.
    const std::vector<std::string> names{"counter", "", "--counter", "counter.lua"};
    Host().ReloadLuaFiles(names);
    EXPECT_EQ(Eval<double>("return Runs"), 3);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].condition, "Reload: counter");
    EXPECT_EQ(log.entries()[1].condition, "Reload: counter.lua");
    const std::vector<std::string> missing{"absent"};
    EXPECT_THROW(Host().ReloadLuaFiles(missing), LuaScriptException);
}

// A reloaded script's functions reach every by-name caller, the cached ones included.
TEST_F(LuaManagerTest, AReloadReachesNativeCallersByName)
{
    Script("shop.lua", "Shop = Shop or {} function Shop.Price() return 1 end");
    Host().DoFile("shop");
    const lua::LuaFunction before = Util::GetFunction("Shop", "Price", true);
    // These calls before the reload give any cache the chance to hold the old function, so that a
    // stale one would show up afterwards.
    EXPECT_EQ(Host().CallFunction("Shop.Price")->at(0).Number(), 1);
    EXPECT_EQ(Host().Call<double>("Shop.Price"), 1);
    EXPECT_EQ(Util::CallMethod("Shop", "Price", {})->at(0).Number(), 1);

    // The script keeps the existing Shop table and replaces only its Price field, so a caller that
    // held on to the old function would still return 1.
    Script("shop.lua", "Shop = Shop or {} function Shop.Price() return 2 end");
    const std::vector<std::string> names{"shop"};
    Host().ReloadLuaFiles(names);
    EXPECT_EQ(Host().CallFunction("Shop.Price")->at(0).Number(), 2);
    EXPECT_EQ(Host().Call<double>("Shop.Price"), 2);
    EXPECT_EQ(Util::CallMethod("Shop", "Price", {})->at(0).Number(), 2);
    EXPECT_EQ(Util::GetFunction("Shop", "Price", true).Call<double>(), 2);
    // A reference taken before is the function it was taken of.
    EXPECT_EQ(before.Call<double>(), 1);
}

TEST_F(LuaManagerTest, GarbageCollectionFreesUnreachableTables)
{
    // With weak values the entry does not keep its table alive, so one full collection must clear
    // it.
    State().DoString("Weak = setmetatable({}, { __mode = 'v' }) Weak[1] = {}");
    Host().LuaGC();
    EXPECT_TRUE(Eval<bool>("return Weak[1] == nil"));
}

TEST_F(LuaManagerTest, CloseDisposesOnceAndDetachesTheLooper)
{
    State().DoString("F = function() end");
    // Deliberately outlives the state, to show below that calling through such a handle raises an
    // exception.
    lua::LuaFunction kept = Host().GetLuaFunc("F");
    // Attached by hand, so that Close has a looper to detach.
    LuaLooper::GetInstance().OnInit(Host().GetState());
    Host().Close();
    EXPECT_EQ(Host().GetState(), nullptr);
    EXPECT_EQ(LuaLooper::GetInstance().luaState, nullptr);
    // Ticking the detached looper does nothing and raises nothing.
    LuaLooper::GetInstance().UpdateEx();
    Host().Close();
    // A closed manager raises an error; it does not open a new state for the call.
    EXPECT_THROW(Host().CallFunction("F"), lua::LuaException);
    EXPECT_THROW(kept.Call<void>(), lua::LuaException);
}
} // namespace
} // namespace hk::test
