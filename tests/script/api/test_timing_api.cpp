// Delayed calls from scripts, with Lua functions and with native callbacks.

#include "script/api/ScriptApiFixture.h"

namespace hk::test
{
namespace
{
// Callbacks note themselves in the global table Ran, which a test must create before calling
// Ran(). Frames advances the clock by 0.1 seconds per step.
class TimingApiTest : public ScriptApiTest
{
protected:
    std::string Ran() { return Eval<std::string>("return table.concat(Ran, ',')"); }
    static void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            engine::Runtime::Tick(0.1f);
    }
};

TEST_F(TimingApiTest, LuaFunctionsAndNativeCallbacksRunAfterTheirDelay)
{
    // Using tag 't' again replaces its first call. The remaining delays of 0.15 and 0.25 fall due
    // in different frames, so 'native' precedes 'untagged' although it was requested later.
    Run(R"(
        Ran = {}
        local mgr = DelayCallMgr.instance
        mgr:Call(0.25, function() Ran[#Ran + 1] = 'untagged' end)
        mgr:Call('t', 0.05, function() Ran[#Ran + 1] = 'replaced' end)
        mgr:Call('t', 0.15, Engine.Action(function() Ran[#Ran + 1] = 'native' end))
        mgr:Call('gone', 0.05, function() Ran[#Ran + 1] = 'cancelled' end)
        mgr:Cancel('gone')
        mgr:Call('nil', 0.05, nil))");
    EXPECT_EQ(Ran(), "");
    Frames(5);
    EXPECT_EQ(Ran(), "native,untagged");
}

TEST_F(TimingApiTest, ClearStopsEveryPendingCall)
{
    Run("Ran = {} DelayCallMgr.instance:Call(0.1, function() Ran[#Ran + 1] = 'x' end) DelayCallMgr.instance:Clear()");
    Frames(3);
    EXPECT_EQ(Ran(), "");
}

TEST_F(TimingApiTest, AFunctionOfAClosedStateIsSkipped)
{
    Run("DelayCallMgr.instance:Call(0.1, function() end)");
    // The state closes while the call is pending; when its time comes, the dead function must not
    // be run.
    Host().Close();
    Frames(3);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0u);
}
} // namespace
} // namespace hk::test
