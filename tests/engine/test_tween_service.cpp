/*
 * Drives tweens frame by frame through Runtime::Tick and records the values and completions that
 * their callbacks report. Tweens, time scale and runtime are static state, so the fixture resets
 * the runtime around each test, and its log capture shows errors thrown by callbacks.
 */
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "engine/services/TweenService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace hk::engine
{
namespace
{
class TweenServiceTest : public ::testing::Test
{
protected:
    void SetUp() override { Runtime::Reset(); }
    void TearDown() override { Runtime::Reset(); }

    test::LogCapture m_log;
};

TEST_F(TweenServiceTest, StepsFollowScaledGameTimeAndEndExactlyOnTheEndValue)
{
    std::vector<float> values;
    int completed = 0;
    TweenService::To(
        2.0f, 4.0f, 1.0f, [&](float v) { values.push_back(v); }, [&] { ++completed; });
    // With steps of 0.25, 0.5 and 0.5 s the tween stands at 0.25, 0.75 and then past 1, so from 2
    // to 4 it gives 2.5, 3.5 and 4. These are exact in binary, which allows comparing floats for
    // equality.
    Time::SetTimeScale(0.5f);
    Runtime::Tick(0.5f); // 0.25 s of game time
    Time::SetTimeScale(1.0f);
    Runtime::Tick(0.5f);
    Runtime::Tick(0.5f); // past the end
    Runtime::Tick(0.5f);
    EXPECT_EQ(values, (std::vector<float>{2.5f, 3.5f, 4.0f}));
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(TweenService::Count(), 0u);
}

TEST_F(TweenServiceTest, ZeroDurationsCallbacksThatStartTweensAndCallbacksThatThrow)
{
    std::vector<std::string> seen;
    // A duration of zero gives one step, straight to the end value, and completes in the same
    // tick.
    TweenService::To(
        0.0f, 1.0f, 0.0f, [&](float v) { seen.push_back("zero " + std::to_string(v)); },
        [&]
        {
            seen.push_back("zero done");
            // Started from a callback: it steps from the next frame on.
            TweenService::To(0.0f, 1.0f, 0.0f, nullptr, [&] { seen.push_back("inner done"); });
        });
    TweenService::To(
        0.0f, 1.0f, 0.2f, [](float) { throw std::runtime_error("bad step"); }, [&] { seen.push_back("thrower done"); });
    Runtime::Tick(0.1f);
    EXPECT_EQ(seen, (std::vector<std::string>{"zero 1.000000", "zero done"}));
    EXPECT_TRUE(m_log.Contains("bad step"));
    // The throwing tween reaches its 0.2 s here and still completes. It was started before the
    // inner one, so it reports first.
    Runtime::Tick(0.1f);
    EXPECT_EQ(seen, (std::vector<std::string>{"zero 1.000000", "zero done", "thrower done", "inner done"}))
        << "a throwing step is logged and the tween goes on";
}
} // namespace
} // namespace hk::engine
