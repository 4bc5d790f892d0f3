#include "audio/AudioMgr.h"
#include "audio/SceneSounds.h"
#include "engine/WavBytes.h"
#include "engine/audio/AudioMixer.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/ui/Button.h"
#include "res/ConfigArchive.h"
#include "res/ResourceManager.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::AudioSource;

// Nine sounds s0..s8 (ids 100..108), music rows for every channel rule, and rows whose clips
// fail: one missing from the archive, one that does not decode.
std::string Resources()
{
    std::string xml = "<root>\n";
    for (int i = 0; i <= 8; ++i)
        xml += R"(<item id=")" + std::to_string(100 + i) + R"(" editorPath="Sound/s)" + std::to_string(i) +
               R"(.wav" desc=""/>)" + "\n";
    xml += R"(<item id="200" editorPath="Sound/gone.wav" desc=""/>
<item id="201" editorPath="Sound/broken.wav" desc=""/>
</root>)";
    return xml;
}

std::string AudioConfig()
{
    std::string xml = "<root>\n";
    for (int i = 0; i <= 8; ++i)
        xml += R"(<item id=")" + std::to_string(100 + i) + R"(" name="s)" + std::to_string(i) +
               R"(" volume="1" channel="-1"/>)" + "\n";
    xml += R"(<item id="100" name="m0" volume="1" channel="0"/>
<item id="101" name="m2" volume="1" channel="2"/>
<item id="102" name="mAny" volume="1" channel="-1"/>
<item id="103" name="mAny2" volume="1" channel="-1"/>
<item id="104" name="mBad" volume="1" channel="7"/>
<item id="200" name="gone" volume="1" channel="-1"/>
<item id="201" name="broken" volume="1" channel="-1"/>
</root>)";
    return xml;
}

class AudioMgrTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        AudioMgr::ResetForTests();
        engine::PlayerPrefs::DeleteAll();
        std::map<std::string, std::string> clips;
        for (int i = 0; i <= 8; ++i)
            clips["Sound/s" + std::to_string(i) + ".wav"] = test::WavBytes(48000 * 10);
        clips["Sound/broken.wav"] = "RIFF, but no sound";
        PutArchive("sound.bundle", clips);
        PutConfig({{"resources.xml", Resources()}, {"audioConfig.xml", AudioConfig()}});
        ResourceManager::instance().Init();
        log.Clear();
    }
    void TearDown() override
    {
        AudioMgr::ResetForTests();
        ConfigArchiveTest::TearDown();
    }

    static AudioMgr& Mgr() { return AudioMgr::instance(); }
    static AudioChannelItem& Sound(int i) { return *Mgr().channels().soundList()[static_cast<std::size_t>(i)]; }
    static AudioChannelItem& Music(int i) { return *Mgr().channels().musicList()[static_cast<std::size_t>(i)]; }
    static std::shared_ptr<engine::AudioClip> Clip(const char* name) { return Mgr().cache().GetExistAudioClip(name); }
};

TEST_F(AudioMgrTest, InitLaysOutTheRootAndTwelveChannelsInOrder)
{
    Mgr().Init();
    engine::GameObject* root = engine::GameObject::Find("AudioChannelRoot");
    ASSERT_TRUE(root);
    ASSERT_EQ(root->transform()->childCount(), 12u);
    for (int i = 0; i < 8; ++i)
    {
        engine::Transform* child = root->transform()->GetChild(static_cast<std::size_t>(i));
        EXPECT_EQ(child->name(), "SoundChannel_" + std::to_string(i));
        EXPECT_EQ(child->gameObject()->GetComponent<AudioChannelItem>(), &Sound(i));
        EXPECT_TRUE(child->gameObject()->GetComponent<AudioSource>());
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(root->transform()->GetChild(static_cast<std::size_t>(8 + i))->name(),
                  "MusicChannel_" + std::to_string(i));
    EXPECT_EQ(Sound(3).baseVolume(), 1.0f);
    EXPECT_EQ(Sound(3).audioType, AudioChannelItem::AudioType::Sound);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(AudioMgrTest, BeforeInitNothingPlaysAndNothingIsReported)
{
    Mgr().PlaySound("s0");
    Mgr().PlayMusic("m0", true, false, false);
    Mgr().StopSound("s0");
    EXPECT_FALSE(Clip("s0"));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(AudioMgrTest, NineSoundsInOneFrameTakeEightChannelsAndTheNinthIsDropped)
{
    Mgr().Init();
    for (int i = 0; i <= 8; ++i)
        Mgr().PlaySound("s" + std::to_string(i));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_TRUE(Sound(i).IsPlaying());
        EXPECT_EQ(Sound(i).curClip(), Clip(("s" + std::to_string(i)).c_str()));
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Music(i).IsPlaying());
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(AudioMgrTest, APausedSoundChannelCountsAsIdleAndTheLowestIdleOneWins)
{
    Mgr().Init();
    for (int i = 0; i < 8; ++i)
        Mgr().PlaySound("s" + std::to_string(i));
    Mgr().PauseSound("s5");
    Mgr().PauseSound("s2");
    EXPECT_TRUE(Sound(2).source()->isPaused());
    Mgr().PlaySoundEx("s8", true, false);
    EXPECT_EQ(Sound(2).curClip(), Clip("s8"));
    EXPECT_TRUE(Sound(2).IsPlaying());
    EXPECT_TRUE(Sound(2).source()->loop);
    EXPECT_TRUE(Sound(5).source()->isPaused());
}

TEST_F(AudioMgrTest, MusicGoesToTheChannelItsRowNames)
{
    Mgr().Init();
    // Channel -1 takes the first idle music channel.
    Mgr().PlayMusic("mAny", true, false, false);
    Mgr().PlayMusic("mAny2", true, false, false);
    EXPECT_EQ(Music(0).curClip(), Clip("mAny"));
    EXPECT_EQ(Music(1).curClip(), Clip("mAny2"));
    // A named channel is taken whether it plays or not; the others keep playing.
    Mgr().PlayMusic("m2", true, false, false);
    Mgr().PlayMusic("mAny", true, false, false);
    EXPECT_EQ(Music(2).curClip(), Clip("m2"));
    EXPECT_EQ(Music(3).curClip(), Clip("mAny"));
    Mgr().PlayMusic("m0", false, false, false);
    EXPECT_EQ(Music(0).curClip(), Clip("m0"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Music(i).IsPlaying()) << i;
    // All four busy: a -1 row is dropped without a message.
    Mgr().PlayMusic("mAny2", false, false, false);
    EXPECT_EQ(Music(1).curClip(), Clip("mAny2"));
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
    // Any other value is an error, and the music is dropped.
    Mgr().PlayMusic("mBad", false, false, false);
    EXPECT_TRUE(log.Contains("GetIdleMusicChannel Error, channel: 7"));
    EXPECT_FALSE(Clip("mBad") && Music(0).curClip() == Clip("mBad"));
}

TEST_F(AudioMgrTest, PauseOtherStopsTheOtherMusicChannelsRatherThanPausingThem)
{
    Mgr().Init();
    for (const char* name : {"mAny", "mAny2", "mAny", "mAny2"})
        Mgr().PlayMusic(name, true, false, false);
    Mgr().PlayMusic("m2", true, false, true);
    for (int i : {0, 1, 3})
    {
        EXPECT_FALSE(Music(i).IsPlaying()) << i;
        EXPECT_FALSE(Music(i).source()->isPaused()) << i;
    }
    EXPECT_EQ(Music(2).curClip(), Clip("m2"));
    EXPECT_TRUE(Music(2).IsPlaying());

    // With -1 all four stop, and the music then plays on channel 0.
    Mgr().PlayMusic("mAny", true, false, false);
    Mgr().PlayMusic("mAny2", true, false, true);
    EXPECT_FALSE(Music(2).IsPlaying());
    EXPECT_EQ(Music(0).curClip(), Clip("mAny2"));
    EXPECT_TRUE(Music(0).IsPlaying());
}

TEST_F(AudioMgrTest, StopSoundTouchesOnlySoundChannelsPlayingThatClip)
{
    Mgr().Init();
    Mgr().StopSound("s1"); // never played: nothing loads
    EXPECT_FALSE(Clip("s1"));
    Mgr().PlaySound("s0");
    Mgr().PlaySound("s1");
    Mgr().PlaySound("s0");
    Mgr().PlayMusic("m0", true, false, false); // the same clip as s0 (id 100)
    ASSERT_EQ(Music(0).curClip(), Clip("s0"));
    Mgr().StopSound("s0");
    EXPECT_FALSE(Sound(0).IsPlaying());
    EXPECT_TRUE(Sound(1).IsPlaying());
    EXPECT_FALSE(Sound(2).IsPlaying());
    EXPECT_TRUE(Music(0).IsPlaying());
    Mgr().StopAll();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Music(i).IsPlaying());
    EXPECT_FALSE(Sound(1).IsPlaying());
}

TEST_F(AudioMgrTest, AMissingRowIsReportedEveryTimeAndAFailedLoadOnlyTheFirstTime)
{
    Mgr().Init();
    for (int i = 0; i < 2; ++i)
        Mgr().PlaySound("nope");
    EXPECT_EQ(log.Count(engine::LogType::Error), 2u);
    EXPECT_TRUE(log.Contains("null == audioCfg, name: nope"));
    EXPECT_FALSE(Mgr().GetCfgItem("nope"));

    for (const char* name : {"gone", "broken"})
    {
        log.Clear();
        Mgr().PlaySound(name);
        EXPECT_GE(log.Count(engine::LogType::Error), 1u) << name;
        log.Clear();
        Mgr().PlaySound(name);
        Mgr().PlayMusic(name, false, false, false);
        EXPECT_EQ(log.Count(engine::LogType::Error), 0u) << name;
        EXPECT_FALSE(Sound(0).IsPlaying());
    }
}

TEST_F(AudioMgrTest, AFadeInRampsTheAudibleVolumeInFiftyOneStepsTimesTheFactor)
{
    Mgr().Init();
    Mgr().UpdateSoundVolume(0.5f);
    Mgr().PlaySoundEx("s0", false, true);
    AudioChannelItem& ch = Sound(0);
    EXPECT_EQ(ch.baseVolume(), 0.0f);
    EXPECT_EQ(ch.source()->volume(), 0.0f);
    // One step per frame: each wait is 0.01 s and ends no earlier than the next frame.
    for (int step = 1; step <= 50; ++step)
    {
        engine::Runtime::Tick(0.02f);
        ASSERT_NEAR(ch.baseVolume(), step * 0.02f, 1e-5f) << step;
        ASSERT_NEAR(ch.source()->volume(), step * 0.01f, 1e-5f) << step;
    }
    EXPECT_TRUE(ch.isFading());
    engine::Runtime::Tick(0.02f);
    EXPECT_FALSE(ch.isFading());
    EXPECT_NEAR(ch.baseVolume(), 1.0f, 1e-5f);
}

TEST_F(AudioMgrTest, AFadedPlayCancelsTheRunningFadeAndStartsFromZero)
{
    Mgr().Init();
    Mgr().PlaySoundEx("s0", false, true);
    for (int i = 0; i < 20; ++i)
        engine::Runtime::Tick(0.02f);
    ASSERT_NEAR(Sound(0).baseVolume(), 0.4f, 1e-5f);
    Sound(0).Play(Clip("s0"), false, true);
    EXPECT_EQ(Sound(0).baseVolume(), 0.0f);
    engine::Runtime::Tick(0.02f);
    EXPECT_NEAR(Sound(0).baseVolume(), 0.02f, 1e-5f); // one fade only: not two steps a frame
    // A play without a fade leaves the base volume where it is.
    Sound(0).Play(Clip("s0"), false, false);
    EXPECT_NEAR(Sound(0).baseVolume(), 0.02f, 1e-5f);
}

TEST_F(AudioMgrTest, AFadeOutEndsInTheStopOrPauseAfterItsLastStep)
{
    Mgr().Init();
    Mgr().PlaySound("s0");
    Mgr().PlaySound("s1");
    Sound(0).Stop(true);
    Sound(1).Pause(true);
    for (int i = 0; i < 50; ++i)
        engine::Runtime::Tick(0.02f);
    EXPECT_TRUE(Sound(0).IsPlaying());
    EXPECT_NEAR(Sound(0).baseVolume(), 0.0f, 1e-5f);
    engine::Runtime::Tick(0.02f);
    EXPECT_FALSE(Sound(0).IsPlaying());
    EXPECT_FALSE(Sound(0).source()->isPaused());
    EXPECT_TRUE(Sound(1).source()->isPaused());
    EXPECT_FALSE(Sound(0).isFading());
}

TEST_F(AudioMgrTest, FactorsApplyToTheirCategoryAndPersistAcrossRuns)
{
    test::TempDir prefs;
    engine::PlayerPrefs::Open(prefs.path() / "prefs.sqlite");
    Mgr().Init();
    EXPECT_EQ(engine::PlayerPrefs::GetFloat(AudioMgr::SOUND_VOLUME_KEY, -1.0f), 1.0f); // written back
    Mgr().PlayMusic("m0", true, false, false);
    Mgr().PlaySound("s1");
    Mgr().UpdateMusicVolume(0.5f);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(Music(i).source()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(Sound(0).source()->volume(), 1.0f);
    EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat(AudioMgr::MUSIC_VOLUME_KEY), 0.5f);
    // The factor reaches the output: the music's constant level of one half is heard at a quarter.
    engine::PlayerPrefs::Close();

    // The next run.
    engine::Runtime::Reset();
    AudioMgr::ResetForTests();
    engine::PlayerPrefs::DeleteAll();
    engine::PlayerPrefs::Open(prefs.path() / "prefs.sqlite");
    Mgr().Init();
    EXPECT_FLOAT_EQ(Mgr().musicVolumeFactor(), 0.5f);
    EXPECT_FLOAT_EQ(Mgr().soundVolumeFactor(), 1.0f);
    EXPECT_FLOAT_EQ(Music(3).source()->volume(), 0.5f);
    engine::PlayerPrefs::Close();
}

// What the mixer hears of the channels.
class Capture final : public engine::AudioOutput
{
public:
    explicit Capture(std::vector<float>& s) : m_s(s) {}
    void Write(const float* samples, std::size_t frames) override { m_s.assign(samples, samples + frames * 2); }

private:
    std::vector<float>& m_s;
};

TEST_F(AudioMgrTest, TheChannelsAreHeardAtBaseVolumeTimesFactor)
{
    std::vector<float> last;
    engine::AudioMixer::instance().SetOutput(std::make_unique<Capture>(last));
    Mgr().Init();
    Mgr().UpdateMusicVolume(0.5f);
    Mgr().PlayMusic("m0", true, false, false);
    Mgr().PlaySound("s1");
    engine::Runtime::Tick(0.01f);
    engine::AudioMixer::instance().SetOutput(nullptr);
    ASSERT_FALSE(last.empty());
    EXPECT_NEAR(last.back(), 0.5f * 0.5f + 0.5f, 1e-4f);
}
} // namespace
} // namespace hk

namespace hk
{
namespace
{
TEST_F(AudioMgrTest, SceneComponentsPlayAButtonsClickAndMusicAtTheFirstUpdate)
{
    RegisterAudioServiceComponents();
    auto prefab = engine::SceneLoader::LoadTemplateText(
        R"({"object": {"name": "Ui", "children": [
            {"name": "Ok", "components": [{"type": "Button"}, {"type": "ButtonSound", "fields": {"audioName": "s3"}}]},
            {"name": "Music", "components": [{"type": "MusicOnStart", "fields": {"audioName": "m2", "loop": false}}]}]}})",
        "ui.prefab");
    engine::GameObject* ui = engine::Object::Instantiate(*prefab->root());
    Mgr().Init();
    EXPECT_FALSE(Music(2).IsPlaying());
    engine::Runtime::Tick(0.02f);
    EXPECT_TRUE(Music(2).IsPlaying());
    EXPECT_FALSE(Music(2).source()->loop);
    EXPECT_FALSE(Sound(0).IsPlaying());
    ui->transform()->Find("Ok")->gameObject()->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_EQ(Sound(0).curClip(), Clip("s3"));
    EXPECT_TRUE(Sound(0).IsPlaying());
}
} // namespace
} // namespace hk
