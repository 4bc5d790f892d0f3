/*
 * Runs the developer test component frame by frame and checks what it sets going: a backdrop, a
 * log line, looping through to music and a timed particle effect. The fixture supplies a small
 * bundle and the config tables that map ids to its entries, then initialises the managers. The
 * test moves time only through Runtime::Tick, so the moments at which the effect ends and plays
 * again are set by counting ticks.
 */
#include "app/Test.h"

#include "app/GlobalObjs.h"
#include "audio/AudioMgr.h"
#include "engine/WavBytes.h"
#include "engine/core/Transform.h"
#include "fx/ParticleManager.h"
#include "res/ConfigArchive.h"
#include "res/ResourceManager.h"
#include "ui/I18N.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
class DeveloperTestBehaviour : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        // The managers are singletons that outlive a test, so they are reset here as well as in
        // TearDown; otherwise cached effects or channels from another test would upset the counts
        // below.
        ConfigArchiveTest::SetUp();
        AudioMgr::ResetForTests();
        ParticleManager::ResetForTests();
        PutArchive("baseres.bundle", {{"BaseRes/Backdrop.prefab", R"({"object": {"name": "Backdrop"}})"},
                                      {"BaseRes/Spark.prefab", R"({"object": {"name": "Spark"}})"},
                                      {"BaseRes/bg.wav", test::WavBytes(48000)}});
        // The ids tie the tables together: 3 is bg.wav in both the resource and the audio table,
        // and 4 is the effect whose cache count the test reads.
        PutConfig({{"resources.xml", R"(<root>
                        <item id="3" editorPath="BaseRes/bg.wav" desc=""/>
                        <item id="4" editorPath="BaseRes/Spark.prefab" desc=""/>
                        <item id="8" editorPath="BaseRes/Backdrop.prefab" desc=""/></root>)"},
                   {"audioConfig.xml", R"(<root><item id="3" name="bg.wav" volume="1" channel="-1"/></root>)"},
                   {"i18nAppStrings.xml",
                    R"(<root><item key="1" value_zh="你好" value_zh_tw="你好" english="Hello"/></root>)"}});
        // The managers are initialised only after the archives and tables above are in place.
        ResourceManager::instance().Init();
        AudioMgr::instance().Init();
        I18N::instance().Init();
        bgPanel = engine::GameObject::Create("BgPanel")->transform();
        GlobalObjs::s_bgPanel = bgPanel;
        // Lines logged during set-up are dropped, so that the later Contains check can only match
        // what the component logs.
        log.Clear();
    }
    void TearDown() override
    {
        engine::Runtime::Reset();
        // This static pointer would otherwise carry this test's panel into the next one.
        GlobalObjs::s_bgPanel = nullptr;
        AudioMgr::ResetForTests();
        ParticleManager::ResetForTests();
        ConfigArchiveTest::TearDown();
    }

    engine::Transform* bgPanel = nullptr;
};

TEST_F(DeveloperTestBehaviour, ItsFirstUpdatePlaysTheMusicAndTheEffectTwiceFiveSecondsApart)
{
    // Create alone is not enough: the checks below follow the first Tick, in which the component
    // does its work.
    hk::Test::Create();
    engine::Runtime::Tick(0.1f);
    ASSERT_EQ(bgPanel->childCount(), 1u);
    EXPECT_EQ(bgPanel->GetChild(0)->name(), "Backdrop(Clone)");
    EXPECT_TRUE(log.Contains(I18N::GetStr(1)));
    const AudioChannelItem& music = *AudioMgr::instance().channels().musicList()[0];
    EXPECT_TRUE(music.IsPlaying());
    EXPECT_EQ(music.curClip(), AudioMgr::instance().cache().GetExistAudioClip("bg.wav"));

    engine::Transform* root = ParticleManager::instance().particleRoot();
    ASSERT_TRUE(root);
    ASSERT_EQ(root->childCount(), 1u);
    engine::GameObject* first = root->GetChild(0)->gameObject();
    // 45 ticks of 0.1 s add 4.5 s: beyond the effect's three seconds but short of the second play
    // at five.
    for (int i = 0; i < 45; ++i)
        engine::Runtime::Tick(0.1f);
    EXPECT_FALSE(first->activeSelf()); // its three seconds are over: back in the cache
    EXPECT_EQ(ParticleManager::instance().cache().Count(4), 1u);
    // Six more ticks bring the time since the first update to about 5.1 s, just past the second
    // play.
    for (int i = 0; i < 6; ++i)
        engine::Runtime::Tick(0.1f);
    // Five seconds on, the same effect plays again from the cache.
    EXPECT_TRUE(first->activeSelf());
    // Two children here would mean that a new clone had been made instead of the cached one being
    // reused.
    EXPECT_EQ(root->childCount(), 1u);
    EXPECT_EQ(ParticleManager::instance().cache().Count(4), 0u);
}
} // namespace
} // namespace hk
