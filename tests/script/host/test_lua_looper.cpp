// Ticks forwarded into Lua: only while attached, errors raised as script exceptions with the
// stack restored, references collected after each update.

#include "ScriptHostFixture.h"
#include "engine/core/Time.h"
#include "script/LuaScriptException.h"
#include "script/binding/Binder.h"

#include <stdexcept>

namespace hk::test
{
namespace
{
// Drives the looper by hand and counts in Lua globals how often its callbacks run. The looper is
// attached either by a finished InitStart or by a direct OnInit with the manager's state, and
// ticks outside that span must leave the counters alone. Thrower gives Lua a native function that
// throws, so that a C++ exception can be followed through a Lua callback. Checks for a stack top
// of zero show that ticks leave nothing behind, even when they raise.
struct Thrower
{
    static void Fail() { throw std::runtime_error("native boom"); }
};

class LuaLooperTest : public ScriptHostTest
{
protected:
    LuaLooperTest()
    {
        // Must be set before the first use of Host() or State(), because the registrar runs when
        // the manager creates its state.
        LuaManager::SetRegistrar([](lua::LuaState& state)
                                 { lua::Class<Thrower>(state, "Thrower").Static<&Thrower::Fail>("Fail"); });
    }
    LuaLooper& Looper() { return LuaLooper::GetInstance(); }
    // An unset global reads as 0, so a counter can be checked before its callback has run.
    double Global(const char* name) { return Eval<double>(std::string("return ") + name + " or 0"); }
};

TEST_F(LuaLooperTest, TicksReachLuaOnlyBetweenAttachAndDestroy)
{
    // Eleven entries: the walk pauses once, and ticks of the pause come before the attach.
    Script("ticks.lua", R"(
        Ticks.update:Add(function(dt, unscaled) Updates = (Updates or 0) + 1 LastDt = dt end)
        Ticks.lateUpdate:Add(function() Lates = (Lates or 0) + 1 end)
        Ticks.fixedUpdate:Add(function(step) Fixed = (Fixed or 0) + 1 LastStep = step end))");
    Recording("other");
    Script("LuaFileList.lua", "ticks\n\n\n\n\n\n\n\n\n\nother");
    bool ready = false;
    Host().InitStart([&] { ready = true; });
    Looper().UpdateEx();
    Looper().LateUpdateEx();
    Looper().FixedUpdateEx();
    // ticks.lua ran in the first batch of ten entries, so its callbacks are already added; zero
    // shows that the looper is not yet attached.
    EXPECT_EQ(Global("Updates") + Global("Lates") + Global("Fixed"), 0);

    // Longer than the pause of 0.03 s, so the walk runs the last entry, reports ready and attaches
    // the looper.
    engine::Runtime::Tick(0.05f);
    ASSERT_TRUE(ready);
    Looper().UpdateEx();
    Looper().LateUpdateEx();
    Looper().FixedUpdateEx();
    EXPECT_EQ(Global("Updates"), 1);
    EXPECT_EQ(Global("Lates"), 1);
    EXPECT_EQ(Global("Fixed"), 1);
    EXPECT_FLOAT_EQ(static_cast<float>(Global("LastDt")), engine::Time::deltaTime());
    EXPECT_FLOAT_EQ(static_cast<float>(Global("LastStep")), engine::Time::fixedDeltaTime());
    EXPECT_EQ(lua_gettop(State().L()), 0);

    Looper().Destroy();
    Looper().UpdateEx();
    Looper().LateUpdateEx();
    Looper().FixedUpdateEx();
    EXPECT_EQ(Global("Updates"), 1);
    // Destroy only detaches the looper; the state still belongs to the manager.
    EXPECT_TRUE(Host().GetState()->IsOpen());
}

TEST_F(LuaLooperTest, AFailingTickRaisesAndTheNextTickRuns)
{
    Host().lua->Start();
    Looper().OnInit(Host().GetState());
    State().DoString(R"(
        Ticks.update:Add(function() Calls = (Calls or 0) + 1 if Calls == 1 then error('first tick fails') end end)
        Ticks.lateUpdate:Add(function() Thrower.Fail() end))");
    // The counter is shared by all tests, so only the difference is checked.
    const std::size_t raised = LuaScriptException::RaisedCount();
    try
    {
        Looper().UpdateEx();
        FAIL() << "no error";
    }
    catch (const LuaScriptException& e)
    {
        EXPECT_NE(std::string(e.what()).find("first tick fails"), std::string::npos) << e.what();
        // An error raised in Lua has no native cause, whereas the late update below keeps the
        // original C++ exception as its inner one.
        EXPECT_FALSE(e.inner());
    }
    EXPECT_EQ(lua_gettop(State().L()), 0);
    // The callback stays registered after its failure and succeeds on its second call.
    Looper().UpdateEx();
    EXPECT_EQ(Global("Calls"), 2);

    try
    {
        Looper().LateUpdateEx();
        FAIL() << "no error";
    }
    catch (const LuaScriptException& e)
    {
        EXPECT_NE(std::string(e.what()).find("native boom"), std::string::npos);
        ASSERT_TRUE(e.inner());
        EXPECT_THROW(std::rethrow_exception(e.inner()), std::runtime_error);
    }
    EXPECT_EQ(lua_gettop(State().L()), 0);
    EXPECT_EQ(LuaScriptException::RaisedCount(), raised + 2);
}

TEST_F(LuaLooperTest, UpdateDropsReleasedReferences)
{
    Host().lua->Start();
    Looper().OnInit(Host().GetState());
    lua_State* L = State().L();
    // Freed slots stay in the registry as links of its free list: count the tables held.
    auto registrySize = [L]
    {
        int n = 0;
        lua_pushnil(L);
        while (lua_next(L, LUA_REGISTRYINDEX))
        {
            n += lua_istable(L, -1) ? 1 : 0;
            // Pops the value only, as lua_next needs the key to go on.
            lua_pop(L, 1);
        }
        return n;
    };
    const int before = registrySize();
    {
        // The handles die with this scope, but their tables stay in the registry until UpdateEx;
        // LateUpdateEx does not release them.
        std::vector<lua::LuaTable> tables;
        for (int i = 0; i < 50; ++i)
            tables.push_back(Host().CreateLuaTable(0, 0));
        EXPECT_GE(registrySize(), before + 50);
    }
    Looper().LateUpdateEx();
    EXPECT_GE(registrySize(), before + 50);
    Looper().UpdateEx();
    EXPECT_LE(registrySize(), before);
}
} // namespace
} // namespace hk::test
