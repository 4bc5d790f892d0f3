// The advertising bridge as the panel manager drives it: the Android object it makes, what it
// sends, the one-second guard on show requests and the rewards the Android side reports.

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Time.h"
#include "engine/services/AndroidJavaObject.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRegistration.h"
#include "platform/PlatformRegistration.h"
#include "platform/test.h"
#include "support/TestSupport.h"
#include "ui/PanelMgr.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::AndroidBridge;
using engine::AndroidCall;
using engine::AndroidValue;
using platform::test;

// The field t holds the scene path of the text that shows the reward count.
const char* SCENE = R"({"objects": [
    {"name": "AdsManager", "components": [{"type": "test", "fields": {"t": "AdsManager/Count"}}],
     "children": [{"name": "Count", "components": [{"type": "Text"}]}]}
]})";

// The calls of the advertising class, as "Method(arg, ...)" ("new" for the constructor).
std::vector<std::string> AdsCalls()
{
    std::vector<std::string> out;
    for (const AndroidCall& c : AndroidBridge::Record())
    {
        EXPECT_EQ(c.className, "com.marrow.kelt.ShowAds");
        out.push_back(AndroidBridge::Describe(c.kind == AndroidCall::Kind::New ? "new" : c.method, c.args));
    }
    return out;
}

class AdsBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Components are registered before the scene names them. The record is cleared before
        // loading, not after, because loading makes the Android object and the tests expect to see
        // its \"new()\" call.
        engine::Runtime::Reset();
        engine::RegisterUiComponents();
        RegisterPlatformComponents();
        AndroidBridge::ClearRecord();
        engine::SceneLoader::LoadSceneText(SCENE, "scene.json");
        ads = engine::GameObject::Find("AdsManager")->GetComponent<test>();
    }
    void TearDown() override { engine::Runtime::Reset(); }

    // Ticks until the given time has passed. The small slack keeps rounding in the summed float
    // from adding a tick: 0.5 seconds at 0.1 gives five ticks.
    static void Seconds(float seconds, float dt = 0.1f)
    {
        for (float t = 0; t < seconds - 1e-4f; t += dt)
            engine::Runtime::Tick(dt);
    }

    PanelMgr& mgr = PanelMgr::instance();
    test* ads = nullptr;
    hk::test::LogCapture log;
};

TEST_F(AdsBridgeTest, MakesTheAndroidObjectAndSendsInitWithTheSetParts)
{
    mgr.SetAds("csj_5001121_946363241");
    mgr.InitAds();
    // Init receives the first two parts; the third is held back for Show.
    EXPECT_EQ(AdsCalls(), (std::vector<std::string>{"new()", "Init(\"csj\", \"5001121\")"}));
    // Compares the raw arguments as well, so the numeric-looking app id must travel as a string.
    EXPECT_EQ(AndroidBridge::Record()[1].args, (std::vector<AndroidValue>{std::string("csj"), std::string("5001121")}));
}

TEST_F(AdsBridgeTest, SetAdsSplitsAtEveryUnderscore)
{
    struct Case
    {
        const char* data;
        const char* pt;
        const char* appId;
        const char* adsId;
    };
    // Parts after the third are dropped, as with the d of \"a_b_c_d\", and neighbouring
    // underscores give an empty part instead of being merged.
    for (const Case& c : {Case{"a_b_c", "a", "b", "c"}, Case{"a_b_c_d", "a", "b", "c"}, Case{"a__c", "a", "", "c"},
                          Case{"__", "", "", ""}, Case{"_b_", "", "b", ""}})
    {
        mgr.SetAds(c.data);
        EXPECT_EQ(ads->PT, c.pt) << c.data;
        EXPECT_EQ(ads->APPID, c.appId) << c.data;
        EXPECT_EQ(ads->ADSID, c.adsId) << c.data;
    }
    // Empty parts still count as parts, so none of these inputs is reported as too short.
    EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);
}

TEST_F(AdsBridgeTest, SetAdsWithFewerThanThreePartsWarnsAndKeepsTheEarlierParts)
{
    // Gives the three fields known values, which the short inputs below must leave alone.
    mgr.SetAds("a_b_c");
    struct Case
    {
        const char* data;
        const char* missing;
    };
    for (const Case& c :
         {Case{"x_y", "no ADSID"}, Case{"x", "no APPID and no ADSID"}, Case{"", "no APPID and no ADSID"}})
    {
        log.Clear();
        mgr.SetAds(c.data);
        ASSERT_EQ(log.entries().size(), 1u) << c.data;
        EXPECT_EQ(log.entries()[0].type, engine::LogType::Warning);
        EXPECT_TRUE(log.Contains(c.missing)) << log.entries()[0].condition;
        // Joining the fields checks them in one go: a partial update from \"x_y\" would give
        // \"xyc\".
        EXPECT_EQ(ads->PT + ads->APPID + ads->ADSID, "abc");
    }
}

TEST_F(AdsBridgeTest, ShowRequestsWithinOneSecondOfGameTimeReachShowOnce)
{
    mgr.SetAds("a_b_ad7");
    // The requests fall at 0, 0.5 and 0.9 seconds, so the last two are inside the guard and are
    // dropped, not queued.
    mgr.ShowAds({});
    Seconds(0.5f);
    mgr.ShowAds({});
    Seconds(0.4f);
    mgr.ShowAds({});
    EXPECT_EQ(AdsCalls(), (std::vector<std::string>{"new()", "Show(\"ad7\")"}));
    EXPECT_TRUE(ads->isADSing);

    // The clock now stands at about 1.1 seconds, counted from the first request. The refused ones
    // did not extend the guard, or it would still be closed.
    Seconds(0.2f); // one second after the first request
    EXPECT_FALSE(ads->isADSing);
    mgr.ShowAds({});
    EXPECT_EQ(AdsCalls(), (std::vector<std::string>{"new()", "Show(\"ad7\")", "Show(\"ad7\")"}));
}

TEST_F(AdsBridgeTest, GameTimeRunsTheGuard)
{
    // At half speed 1.5 seconds of ticks make 0.75 of game time, and 0.6 more bring it to 1.05,
    // just past the guard.
    engine::Time::SetTimeScale(0.5f);
    mgr.ShowAds({});
    Seconds(1.5f);
    mgr.ShowAds({});
    // The two calls are the constructor and the first Show.
    EXPECT_EQ(AdsCalls().size(), 2u) << "three quarters of a second of game time: still guarded";
    Seconds(0.6f);
    mgr.ShowAds({});
    EXPECT_EQ(AdsCalls().size(), 3u);
    // The time scale is static state, so it is put back to normal for whatever runs next.
    engine::Time::SetTimeScale(1.0f);
}

TEST_F(AdsBridgeTest, EachRewardRaisesTheCounterAndRunsTheLastCallback)
{
    std::vector<std::string> ran;
    mgr.ShowAds([&ran] { ran.push_back("first"); });
    // Lets the guard run out, so that the second request is a full one and not a refused one.
    Seconds(1.0f);
    mgr.ShowAds([&ran] { ran.push_back("second"); });

    // Two rewards after one request: the callback stays stored after it has run, so it runs again.
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(AndroidBridge::UnitySendMessage("AdsManager", "OnReward", ""));
    EXPECT_EQ(ads->num, 2);
    EXPECT_EQ(engine::GameObject::Find("AdsManager/Count")->GetComponent<engine::Text>()->text, "2");
    EXPECT_EQ(ran, (std::vector<std::string>{"second", "second"}));

    // A request inside the guard still replaces the callback, as the entry point stores it first.
    mgr.ShowAds([&ran] { ran.push_back("third"); });
    // The third callback runs although its request came too early to send another Show.
    AndroidBridge::UnitySendMessage("AdsManager", "OnReward", "");
    EXPECT_EQ(ran.back(), "third");
}

TEST_F(AdsBridgeTest, WithoutTheAdsObjectEachEntryPointWarnsAndSendsNothing)
{
    bool ran = false;
    auto callAll = [&]
    {
        mgr.SetAds("a_b_c");
        mgr.InitAds();
        mgr.ShowAds([&ran] { ran = true; });
    };
    struct Case
    {
        const char* what;
        std::function<void()> prepare;
        const char* warning;
    };
    // The cases build on each other and must keep this order: the first removes the behaviour and
    // leaves the object, the second then removes the object itself.
    for (const Case& c :
         {Case{"no behaviour", [this] { engine::Object::DestroyImmediate(ads); },
               "\"AdsManager\" has no test behaviour"},
          Case{"no object", [] { engine::Object::DestroyImmediate(engine::GameObject::Find("AdsManager")); },
               "no scene object \"AdsManager\""}})
    {
        c.prepare();
        // Cleared after the removal, so that whatever the removal recorded or logged is not
        // counted.
        AndroidBridge::ClearRecord();
        log.Clear();
        callAll();
        EXPECT_TRUE(AndroidBridge::Record().empty()) << c.what;
        // Three entries mean one warning from each of the three entry points.
        ASSERT_EQ(log.entries().size(), 3u) << c.what;
        for (const auto& e : log.entries())
        {
            EXPECT_EQ(e.type, engine::LogType::Warning);
            EXPECT_NE(e.condition.find(c.warning), std::string::npos) << e.condition;
        }
    }
    // The callback must not run as a substitute for an advertisement that could not be shown.
    EXPECT_FALSE(ran);
}
} // namespace
} // namespace hk
