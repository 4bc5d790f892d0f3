#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Time.h"
#include "timing/WalkCoroutine.h"

#include <gtest/gtest.h>
#include <vector>

namespace hk
{
namespace
{
class WalkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        engine::Runtime::Reset();
        engine::Runtime::Tick(0.01f);
    }
    void TearDown() override { engine::Runtime::Reset(); }

    static void Frames(int n, float dt = 0.01f)
    {
        for (int i = 0; i < n; ++i)
            engine::Runtime::Tick(dt);
    }
    // The frame of each call, relative to the frame the walk started in.
    WalkCoroutine::StepFunc Recorder(int lastTrue)
    {
        m_start = engine::Time::frameCount();
        return [this, lastTrue](int i)
        {
            m_frames.push_back(engine::Time::frameCount() - m_start);
            m_times.push_back(engine::Time::timeAsDouble());
            m_indices.push_back(i);
            return i <= lastTrue;
        };
    }
    static bool WalkObjectExists() { return engine::GameObject::Find("WalkCoroutine") != nullptr; }

    int m_start = 0;
    std::vector<int> m_frames;
    std::vector<int> m_indices;
    std::vector<double> m_times; // game time of each call
};

TEST_F(WalkTest, TenPerBurstWithPausesAfterIndicesNineAndNineteen)
{
    WalkCoroutine::DoWalk(0.03f, 10, Recorder(24));
    EXPECT_EQ(m_indices.size(), 10u); // the first burst runs inside DoWalk
    Frames(20);
    ASSERT_EQ(m_indices.size(), 26u);
    for (int i = 0; i < 26; ++i)
        EXPECT_EQ(m_indices[i], i);
    // Three bursts: each call of a burst shares its frame, and bursts are frames apart.
    auto burst = [&](int from, int to)
    {
        for (int i = from + 1; i <= to; ++i)
            EXPECT_EQ(m_frames[i], m_frames[from]) << i;
    };
    burst(0, 9);
    burst(10, 19);
    burst(20, 25);
    EXPECT_EQ(m_frames[0], 0);
    // Each pause lasts the interval of game time: it ends in the first frame at or after
    // 0.03 s, which with frames of 0.01 s is three frames later.
    for (int after : {9, 19})
    {
        EXPECT_GE(m_times[after + 1] - m_times[after], 0.03 - 1e-6) << after;
        EXPECT_LT(m_times[after + 1] - m_times[after], 0.04 - 1e-6) << after;
        EXPECT_EQ(m_frames[after + 1] - m_frames[after], 3) << after;
    }
    EXPECT_FALSE(WalkObjectExists());
}

TEST_F(WalkTest, PauseRulesForStepAndInterval)
{
    struct Case
    {
        float interval;
        int step;
        std::size_t callsInsideStart; // calls made before the first pause
    };
    const Case cases[] = {
        {0.0f, 10, 8},  // interval 0 never pauses
        {0.03f, 0, 8},  // step 0 never pauses
        {0.03f, -1, 1}, // a negative step pauses like its absolute value
        {0.03f, 3, 3},
    };
    for (const auto& c : cases)
    {
        m_indices.clear();
        m_frames.clear();
        WalkCoroutine::DoWalk(c.interval, c.step, Recorder(6));
        EXPECT_EQ(m_indices.size(), c.callsInsideStart) << c.interval << " " << c.step;
        Frames(30);
        EXPECT_EQ(m_indices.size(), 8u) << c.interval << " " << c.step;
        EXPECT_FALSE(WalkObjectExists());
    }
}

TEST_F(WalkTest, InitWalksOnTheCallersObjectAndDestroysIt)
{
    auto* go = engine::GameObject::Create("Loader");
    engine::Ref<engine::GameObject> ref(go);
    go->AddComponent<WalkCoroutine>()->Init(0.0f, 10, Recorder(2));
    EXPECT_EQ(m_indices.size(), 4u);
    EXPECT_TRUE(ref); // destroyed at the end of the frame
    Frames(1);
    EXPECT_FALSE(ref);
}

TEST_F(WalkTest, DestroyingTheObjectEndsTheWalkWithoutFurtherCalls)
{
    WalkCoroutine::DoWalk(0.03f, 2, Recorder(100));
    ASSERT_EQ(m_indices.size(), 2u);
    engine::Object::Destroy(engine::GameObject::Find("WalkCoroutine"));
    Frames(20);
    EXPECT_EQ(m_indices.size(), 2u);
}
} // namespace
} // namespace hk
