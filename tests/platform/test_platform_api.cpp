// Scripts drive the advertising bridge through the panel manager and count the rewards.

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/services/AndroidJavaObject.h"
#include "engine/ui/UiRegistration.h"
#include "platform/PlatformRegistration.h"
#include "platform/test.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::AndroidBridge;

class PlatformApiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The record is cleared after the scene has loaded, so the creation of the Android object
        // is not in it and the tests see just the calls their scripts cause.
        engine::Runtime::Reset();
        engine::RegisterUiComponents();
        RegisterPlatformComponents();
        engine::SceneLoader::LoadSceneText(R"({"objects": [{"name": "AdsManager", "components": [{"type": "test"}]}]})",
                                           "scene.json");
        AndroidBridge::ClearRecord();
        RegisterScriptApi(state);
    }
    void TearDown() override { engine::Runtime::Reset(); }

    static int Rewards() { return engine::GameObject::Find("AdsManager")->GetComponent<platform::test>()->num; }
    std::string Run(const std::string& code) { return state.DoString(code).at(0).String(); }

    lua::LuaState state;
    test::LogCapture log;
};

TEST_F(PlatformApiTest, AScriptShowsAnAdvertisementAndCountsItsRewards)
{
    // The counter is a Lua global, so a later chunk can read it; the local ads is gone once this
    // chunk ends.
    state.DoString(R"lua(
        rewards = 0
        local ads = PanelMgr.instance
        ads:SetAds("pt_app_ad1")
        ads:InitAds()
        ads:ShowAds(function() rewards = rewards + 1 end)
    )lua");
    std::vector<engine::AndroidCall> record = AndroidBridge::Record();
    // Both calls go through the same behaviour: the first two parts of the data go to Init and the
    // third goes to Show.
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(AndroidBridge::Describe(record[0].method, record[0].args), "Init(\"pt\", \"app\")");
    EXPECT_EQ(AndroidBridge::Describe(record[1].method, record[1].args), "Show(\"ad1\")");

    // No script runs between the two messages, so the stored Lua function must outlive the chunk
    // that made it and serve more than one reward.
    AndroidBridge::UnitySendMessage("AdsManager", "OnReward", "");
    AndroidBridge::UnitySendMessage("AdsManager", "OnReward", "");
    EXPECT_EQ(Run("return tostring(rewards)"), "2");
}

TEST_F(PlatformApiTest, ARewardWithoutACallbackOnlyCounts)
{
    // A nil callback is accepted and must arrive as no callback, not as one that fails when
    // called.
    state.DoString("PanelMgr.instance:ShowAds(nil)");
    EXPECT_TRUE(AndroidBridge::UnitySendMessage("AdsManager", "OnReward", ""));
    EXPECT_EQ(Rewards(), 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0u);
}

TEST_F(PlatformApiTest, AFailingRewardCallbackIsLoggedAndTheCounterStands)
{
    state.DoString("PanelMgr.instance:ShowAds(function() error('reward broke') end)");
    // The Lua error must not escape through the message call, which still reports delivery.
    EXPECT_TRUE(AndroidBridge::UnitySendMessage("AdsManager", "OnReward", ""));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
    EXPECT_TRUE(log.Contains("reward broke"));
    // The reward is counted even though its callback failed.
    EXPECT_EQ(Rewards(), 1);
}
} // namespace
} // namespace hk
