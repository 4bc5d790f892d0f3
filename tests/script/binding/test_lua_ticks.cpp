// The tick entry points and the base scripts' tick handlers that game scripts subscribe to.

#include "LuaTestSupport.h"

#include <stdexcept>

namespace hk::test
{
namespace
{
class LuaTicksTest : public LuaTest
{
protected:
    // Start runs the base scripts, which set up the Ticks table that these tests subscribe to.
    LuaTicksTest() { lua.Start(); }

    // One update tick by the protocol: true leaves the message handler, to be popped.
    bool Update(float dt = 0.02f, float unscaled = 0.025f)
    {
        // Heights are compared with the one on entry, so the helper works whatever lies below.
        // Success leaves one value, the message handler; failure leaves two, with the error text
        // on top.
        const int top = lua_gettop(L());
        const bool ok = lua.LuaUpdate(dt, unscaled);
        EXPECT_EQ(lua_gettop(L()), top + (ok ? 1 : 2));
        // The text is copied before lua_settop, because the pointer from lua_tostring is good only
        // while the string stays on the stack.
        if (!ok)
            m_error = lua_tostring(L(), -1);
        lua_settop(L(), top);
        return ok;
    }

    // Text of the last failed update; a good update doesn't clear it.
    std::string m_error;
};

TEST_F(LuaTicksTest, HandlersReceiveEachTickWithItsArguments)
{
    // The handlers write down what they receive. The late one records its argument count: it gets
    // two, although LuaLateUpdate itself takes none.
    Run(R"(
        seen = {}
        Ticks.update:Add(function(dt, unscaled) seen[#seen + 1] = ("update %.3f %.3f"):format(dt, unscaled) end)
        Ticks.lateUpdate:Add(function(...) seen[#seen + 1] = "late " .. select("#", ...) end)
        Ticks.fixedUpdate:Add(function(step) seen[#seen + 1] = ("fixed %.3f"):format(step) end))");
    EXPECT_TRUE(Update(0.02f, 0.025f));
    ASSERT_TRUE(lua.LuaLateUpdate());
    lua_pop(L(), 1);
    ASSERT_TRUE(lua.LuaFixedUpdate(0.02f));
    lua_pop(L(), 1);
    EXPECT_EQ(Eval<std::string>("return table.concat(seen, ', ')"), "update 0.020 0.025, late 2, fixed 0.020");
    // The times also stay readable in Ticks after the tick, for scripts that don't take them as
    // arguments.
    EXPECT_EQ(Eval<std::string>("return ('%.3f %.3f %.3f'):format(Ticks.deltaTime, Ticks.unscaledDeltaTime, "
                                "Ticks.fixedDeltaTime)"),
              "0.020 0.025 0.020");
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaTicksTest, OwnersAreHandedToTheirHandlers)
{
    // The owner given to Add is passed first, as self, so a method can be subscribed directly.
    // Remove needs the same pair and returns whether it found it.
    Run(R"(
        Panel = { frames = 0 }
        function Panel:Update(dt) self.frames = self.frames + 1 end
        Ticks.update:Add(Panel.Update, Panel))");
    Update();
    Update();
    EXPECT_EQ(Eval<int>("return Panel.frames"), 2);
    EXPECT_TRUE(Eval<bool>("return Ticks.update:Remove(Panel.Update, Panel)"));
    EXPECT_FALSE(Eval<bool>("return Ticks.update:Remove(Panel.Update, Panel)"));
    Update();
    EXPECT_EQ(Eval<int>("return Panel.frames"), 2);
}

TEST_F(LuaTicksTest, ChangesDuringATickTakeEffectInOrder)
{
    // A removal counts at once, an addition from the next tick. Tick one logs "first": second is
    // already gone and the new handler waits. Tick two logs "first added" and adds another, which
    // leaves first and two added handlers, so Count is 3. second is declared early so that the
    // first closure can see it.
    Run(R"(
        log = {}
        local second
        first = Ticks.update:Add(function()
            log[#log + 1] = "first"
            Ticks.update:Remove(second)
            Ticks.update:Add(function() log[#log + 1] = "added" end)
        end)
        second = Ticks.update:Add(function() log[#log + 1] = "second" end))");
    Update();
    EXPECT_EQ(Eval<std::string>("return table.concat(log, ' ')"), "first");
    Update();
    EXPECT_EQ(Eval<std::string>("return table.concat(log, ' ')"), "first first added");
    EXPECT_EQ(Eval<int>("return Ticks.update:Count()"), 3);
    Run("Ticks.update:Clear()");
    EXPECT_EQ(Eval<int>("return Ticks.update:Count()"), 0);
}

TEST_F(LuaTicksTest, AFailingTickLeavesTheErrorWithItsTraceback)
{
    scripts["game/hero"] =
        "local Hero = {}\nfunction Hero.Update()\n  local hp = nil\n  return hp.value\nend\nreturn Hero";
    Run(R"(
        calls = 0
        Ticks.update:Add(function() calls = calls + 1 end)
        Ticks.update:Add(require("game.hero").Update))");
    EXPECT_FALSE(Update());
    EXPECT_NE(m_error.find("game/hero.lua:4: attempt to index"), std::string::npos) << m_error;
    EXPECT_NE(m_error.find("stack traceback:"), std::string::npos) << m_error;
    EXPECT_NE(m_error.find("game/hero.lua:4: in function"), std::string::npos) << m_error;
    // The next tick is delivered as usual.
    EXPECT_FALSE(Update());
    // The counting handler was added before the failing one and ran in both ticks. A failure
    // neither removes handlers nor stops later ticks.
    EXPECT_EQ(Eval<int>("return calls"), 2);
}

TEST_F(LuaTicksTest, ANativeErrorInATickIsRecorded)
{
    struct Service
    {
        static void Step() { throw std::out_of_range("queue empty"); }
    };
    lua::Class<Service>(lua, "Service").Static("Step", &Service::Step);
    Run("Ticks.fixedUpdate:Add(function() Service.Step() end)");
    ASSERT_FALSE(lua.LuaFixedUpdate(0.02f));
    const std::string message = lua_tostring(L(), -1);
    // Two values: the error text, copied just above, and the message handler below it.
    lua_pop(L(), 2);
    EXPECT_NE(message.find("queue empty"), std::string::npos) << message;
    ASSERT_TRUE(lua.LastNativeException());
    // Rethrowing gives the original C++ type, which the Lua message alone could not.
    EXPECT_THROW(std::rethrow_exception(lua.LastNativeException()), std::out_of_range);
    // A good tick clears it.
    ASSERT_TRUE(lua.LuaLateUpdate());
    lua_pop(L(), 1);
    EXPECT_FALSE(lua.LastNativeException());
}

TEST_F(LuaTicksTest, SubscribingNeedsAFunction)
{
    // The type is checked when subscribing, so the error names the script line at fault instead of
    // appearing in some later tick.
    EXPECT_NE(ErrorOf("Ticks.update:Add(42)").find("test:1: Ticks.update:Add expects a function, got number"),
              std::string::npos);
}

// Uses a bare state, because LuaTicksTest calls Start in its constructor. The failure follows the
// usual protocol of handler plus text, and a later Start makes the same state work.
TEST(LuaTicksWithoutStartTest, TicksFailUntilTheBaseScriptsRan)
{
    lua::LuaState lua;
    ASSERT_FALSE(lua.LuaUpdate(0.02f, 0.02f));
    EXPECT_EQ(lua_gettop(lua.L()), 2);
    EXPECT_STREQ(lua_tostring(lua.L(), -1), "the base scripts have not run: no tick handlers");
    lua_settop(lua.L(), 0);
    lua.Start();
    ASSERT_TRUE(lua.LuaLateUpdate());
    EXPECT_EQ(lua_gettop(lua.L()), 1);
}
} // namespace
} // namespace hk::test
