/*
 * Drives DelayCallMgr with simulated frames of 0.1 s and checks which callbacks ran, and when,
 * from the names and game times Record stores. The runtime is reset around each test, so times
 * count from zero and no pending call leaks into the next test. Nothing here waits on real time: a
 * callback can run only while a test ticks the runtime.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "support/TestSupport.h"
#include "timing/DelayCallMgr.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace hk
{
namespace
{
class DelayCallTest : public testing::Test
{
protected:
    void SetUp() override { engine::Runtime::Reset(); }
    void TearDown() override { engine::Runtime::Reset(); }

    // Frames of 0.1 s until `seconds` of game time have passed.
    static void Run(float seconds)
    {
        // Adding 0.5 rounds to the nearest frame count, so a product just under a whole number
        // doesn't lose a frame: 1.5 s gives 15.5, cut to 15 frames.
        for (int i = 0; i < static_cast<int>(seconds * 10.0f + 0.5f); ++i)
            engine::Runtime::Tick(0.1f);
    }
    static DelayCallMgr& mgr() { return *DelayCallMgr::instance(); }
    DelayCallMgr::Action Record(const char* name)
    {
        // Only the pointer is captured, so the name must outlive the callback; the tests pass
        // literals.
        return [this, name] { m_calls.emplace_back(name, engine::Time::time()); };
    }

    std::vector<std::pair<std::string, float>> m_calls;
};

TEST_F(DelayCallTest, ATaggedCallReplacesThePendingOneOfTheSameTag)
{
    mgr().Call("a", 1.0f, Record("f"));
    Run(0.5f);
    mgr().Call("a", 1.0f, Record("g"));
    // Runs to 2.5 s, past both the replaced call's due time of 1.0 s and the new one's 1.5 s, so a
    // surviving "f" would show up.
    Run(2.0f);
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].first, "g");
    // The delay counts from the second Call: 0.5 + 1.0 = 1.5 s, with about one frame of tolerance.
    EXPECT_NEAR(m_calls[0].second, 1.5f, 0.11f);
    EXPECT_EQ(mgr().TagCount(), 1u); // the entry stays after its call has run
}

TEST_F(DelayCallTest, CancelStopsThePendingCallAndForgetsTheTag)
{
    mgr().Call("a", 1.0f, Record("f"));
    Run(0.5f);
    mgr().Cancel("a");
    // Cancelling a tag again, or one that was never used, must be harmless.
    mgr().Cancel("a");
    mgr().Cancel("never-used");
    Run(2.0f);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(mgr().TagCount(), 0u);
}

TEST_F(DelayCallTest, AZeroDelayRunsInALaterFrameNeverInsideCall)
{
    engine::Runtime::Tick(0.1f);
    int frameOfCall = engine::Time::frameCount();
    int ranInFrame = -1;
    mgr().Call(0.0f, [&] { ranInFrame = engine::Time::frameCount(); });
    // A negative delay must be accepted too; its callback records nothing.
    mgr().Call(-1.0f, [&] {});
    EXPECT_EQ(ranInFrame, -1);
    engine::Runtime::Tick(0.1f);
    EXPECT_EQ(ranInFrame, frameOfCall + 1);
}

TEST_F(DelayCallTest, ClearStopsTaggedAndUntaggedCalls)
{
    mgr().Call(1.0f, Record("untagged"));
    mgr().Call("t", 1.0f, Record("tagged"));
    mgr().Clear();
    Run(2.0f);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(mgr().TagCount(), 0u);
}

TEST_F(DelayCallTest, AnEmptyTagIsNoTag)
{
    mgr().Call("", 1.0f, Record("f"));
    mgr().Call("", 1.0f, Record("g"));
    mgr().Cancel("");
    Run(1.5f);
    EXPECT_EQ(m_calls.size(), 2u);
    EXPECT_EQ(mgr().TagCount(), 0u);
}

TEST_F(DelayCallTest, NullCallbackIsIgnored)
{
    mgr().Call("a", 1.0f, Record("f"));
    // The null call comes while "f" is still pending, so a wrongly applied replacement would leave
    // m_calls empty.
    mgr().Call("a", 0.5f, nullptr);
    Run(1.5f);
    ASSERT_EQ(m_calls.size(), 1u); // the null call did not replace the pending one
}

TEST_F(DelayCallTest, AFailingCallbackEndsOnlyItsOwnCall)
{
    test::LogCapture log;
    // Due before the recorded call, so the exception is thrown while "after" is still waiting and
    // must not take it down.
    mgr().Call(0.2f, [] { throw std::runtime_error("callback broke"); });
    mgr().Call(0.4f, Record("after"));
    Run(1.0f);
    EXPECT_TRUE(log.Contains("callback broke"));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    ASSERT_EQ(m_calls.size(), 1u);
}

TEST_F(DelayCallTest, DestroyingTheServiceObjectEndsItsCallsAndANewServiceStartsEmpty)
{
    DelayCallMgr* first = DelayCallMgr::instance();
    EXPECT_EQ(first->gameObject()->name(), "DelayCallMgr");
    first->Call("a", 1.0f, Record("f"));
    engine::Object::Destroy(first->gameObject());
    // The tick lets the destruction take effect before instance() is asked again.
    engine::Runtime::Tick(0.1f);
    DelayCallMgr* second = DelayCallMgr::instance();
    EXPECT_NE(engine::Ref<DelayCallMgr>(second), nullptr);
    EXPECT_EQ(second->TagCount(), 0u);
    // Goes past the 1.0 s delay of the first service's call, which would be recorded here had it
    // survived.
    Run(2.0f);
    EXPECT_TRUE(m_calls.empty());
}
} // namespace
} // namespace hk
