/*
 * Plays generated WAV and Ogg sounds through the engine's mixer and checks the samples that come
 * out. The fixture gives the shared mixer an output that collects everything in `mixed`; tests
 * then start sources and advance the game by frames, which is what makes the mixer produce sound.
 * Because the WAV clips have a constant level, the expected mix can be worked out by hand. Other
 * tests decode files directly, record the mix to a file and read it back, or open the device
 * output without a driver.
 */
#include "engine/EngineFixture.h"
#include "engine/OggBytes.h"
#include "engine/WavBytes.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/SceneLoader.h"

#include <fstream>
#include <iterator>

namespace hk::engine
{
namespace
{
using test::WavBytes;

// Keeps every mixed sample.
class CaptureOutput final : public AudioOutput
{
public:
    // Keeps a reference only, so the vector must outlive the output.
    explicit CaptureOutput(std::vector<float>& samples) : m_samples(samples) {}
    void Write(const float* samples, std::size_t frames) override
    {
        // A frame holds one sample per channel, so the number of floats is the frame count times
        // the channel count.
        m_samples.insert(m_samples.end(), samples, samples + frames * AudioFormat::CHANNELS);
    }

private:
    std::vector<float>& m_samples;
};

// The default level 16384 is half of 32768 and decodes to 0.5; 48000 frames at the default rate
// last one second. The result is null if the bytes do not decode.
std::shared_ptr<AudioClip> Clip(std::uint32_t frames, std::int16_t level = 16384, std::uint32_t rate = 48000)
{
    auto asset = LoadAssetFromBytes("Sounds/tone.wav", WavBytes(frames, level, rate));
    return std::dynamic_pointer_cast<AudioClip>(asset);
}

class AudioTest : public test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        AudioMixer::instance().SetOutput(std::make_unique<CaptureOutput>(mixed));
    }
    void TearDown() override
    {
        // The output writes into `mixed`, which belongs to this fixture. The mixer outlives the
        // fixture, so it has to let go of the output first.
        AudioMixer::instance().SetOutput(nullptr);
        EngineTest::TearDown();
    }

    static AudioSource* Source(const std::shared_ptr<AudioClip>& clip)
    {
        auto* source = GameObject::Create("Speaker")->AddComponent<AudioSource>();
        source->SetClip(clip);
        return source;
    }

    std::vector<float> mixed;
};

TEST_F(AudioTest, WavEntriesDecodeToTheMixerFormatWhateverTheirRateAndLayout)
{
    const struct
    {
        std::uint32_t rate;
        std::uint16_t channels;
    } cases[] = {{48000, 1}, {48000, 2}, {22050, 1}, {44100, 2}};
    for (const auto& c : cases)
    {
        // Half as many frames as the rate give 0.5 s in each case, for example 11025 frames at
        // 22050 Hz. The upper-case extension must be recognised as well.
        auto clip = std::dynamic_pointer_cast<AudioClip>(
            LoadAssetFromBytes("a/b/tone.WAV", WavBytes(c.rate / 2, 16384, c.rate, c.channels)));
        ASSERT_TRUE(clip) << c.rate;
        EXPECT_EQ(clip->name(), "tone");
        EXPECT_NEAR(clip->length(), 0.5, 0.002) << c.rate << " Hz, " << c.channels << " channel(s)";
        // A level of one half in every channel, after resampling too (away from the edges).
        EXPECT_NEAR(clip->data()[clip->frames()], 0.5f, 0.01f);
        // The data is interleaved stereo, frames() * 2 values long, so index frames() lies in the
        // middle of the clip. Two neighbouring values cover both channels, which shows that a mono
        // file fills left and right alike.
        EXPECT_NEAR(clip->data()[clip->frames() + 1], 0.5f, 0.01f);
    }
}

TEST_F(AudioTest, OggVorbisEntriesDecodeToTheMixerFormat)
{
    for (int channels : {1, 2})
    {
        const std::string ogg = test::OggBytes(0.5, 44100, channels);
        ASSERT_FALSE(ogg.empty());
        auto clip = std::dynamic_pointer_cast<AudioClip>(LoadAssetFromBytes("Music/theme.ogg", ogg));
        ASSERT_TRUE(clip) << channels;
        EXPECT_EQ(clip->name(), "theme");
        EXPECT_NEAR(clip->length(), 0.5, 0.002) << channels;
        // A sine of amplitude one half, in both channels.
        float peakLeft = 0.0f, peakRight = 0.0f;
        // Even indices are the left channel and odd ones the right, also for a file with one
        // channel. The tolerance is wide because Vorbis does not keep samples exactly.
        for (std::size_t i = 0; i < clip->frames(); ++i)
        {
            peakLeft = std::max(peakLeft, std::abs(clip->data()[2 * i]));
            peakRight = std::max(peakRight, std::abs(clip->data()[2 * i + 1]));
        }
        EXPECT_NEAR(peakLeft, 0.5f, 0.05f);
        EXPECT_NEAR(peakRight, 0.5f, 0.05f);
    }
}

TEST_F(AudioTest, BytesThatDoNotDecodeAreRefusedWithTheirReason)
{
    for (const char* path : {"bad.wav", "bad.ogg"})
    {
        log.Clear();
        EXPECT_FALSE(LoadAssetFromBytes(path, "RIFF not really a sound file"));
        EXPECT_TRUE(log.Contains(std::string("asset '") + path + "' is no valid audio clip")) << path;
    }
}

TEST_F(AudioTest, PlaybackAdvancesWithFrameTimeAndEndsWithTheClip)
{
    AudioSource* source = Source(Clip(72000)); // 1.5 s
    source->Play();
    // 84 frames of 1/60 s make 1.4 s, just short of the end; the 6 further ones bring it to 90/60
    // = 1.5 s.
    Frames(84, 1.0f / 60.0f); // 1.4 s
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_NEAR(source->time(), 1.4f, 0.001f);
    Frames(6, 1.0f / 60.0f); // 1.5 s
    EXPECT_FALSE(source->IsPlaying());
    // A source that has run out goes back to time 0, ready to be played again.
    EXPECT_EQ(source->time(), 0.0f);
    // Exactly the clip's samples were heard, then silence.
    EXPECT_EQ(mixed.size(), 90u * 800u * 2u);
    // Each frame mixes 48000 / 60 = 800 stereo frames. Index 143999 is the last value of the
    // clip's last frame, so nothing was cut off.
    EXPECT_FLOAT_EQ(mixed[72000 * 2 - 1], 0.5f);

    source->loop = true;
    source->Play();
    Frames(100, 0.02f); // 2 s: once round and half a second into the next
    EXPECT_TRUE(source->IsPlaying());
    // 2 s played less one round of 1.5 s leaves 0.5 s.
    EXPECT_NEAR(source->time(), 0.5f, 0.001f);
}

TEST_F(AudioTest, TheMixSumsAudibleSourcesByTheirVolumes)
{
    auto clip = Clip(48000);
    AudioSource* a = Source(clip);
    AudioSource* b = Source(clip);
    AudioSource* muted = Source(clip);
    AudioSource* paused = Source(clip);
    AudioSource* hidden = Source(clip);
    a->SetVolume(0.5f);
    b->SetVolume(0.25f);
    muted->mute = true;
    for (AudioSource* s : {a, b, muted, paused, hidden})
        s->Play();
    paused->Pause();
    hidden->gameObject()->SetActive(false); // disabling stops it
    Frames(1, 0.02f);
    // 0.02 s at 48000 Hz are 960 frames of two channels.
    ASSERT_EQ(mixed.size(), 960u * 2u);
    // The clip's 0.5 times the volumes 0.5 and 0.25 gives 0.25 + 0.125 = 0.375; the muted, paused
    // and hidden sources add nothing.
    for (float sample : mixed)
        ASSERT_FLOAT_EQ(sample, 0.375f);
    EXPECT_TRUE(muted->IsPlaying());
    // Muting silences a source but lets its time run on, unlike pausing.
    EXPECT_NEAR(muted->time(), 0.02f, 1e-6f);
    EXPECT_TRUE(paused->isPaused());
    EXPECT_FALSE(hidden->IsPlaying());

    paused->UnPause();
    paused->SetVolume(7.0f); // clamped to 1
    mixed.clear();
    Frames(1, 0.02f);
    // The resumed source now adds 0.5 at full volume: 0.375 + 0.5 = 0.875.
    EXPECT_FLOAT_EQ(mixed[0], 0.875f);
    // Only the second frame counts, so the source went on from where it was paused and did not
    // catch up.
    EXPECT_NEAR(paused->time(), 0.02f, 1e-6f);
}

TEST_F(AudioTest, FrameTimesAddUpToTheExactSampleCount)
{
    // A seventh of a second is about 6857.14 sample frames, so no tick comes out whole, yet the
    // total must stay within one frame of 48000.
    for (int i = 0; i < 7; ++i)
        Runtime::Tick(1.0f / 7.0f);
    EXPECT_NEAR(static_cast<double>(mixed.size() / 2), 48000.0, 1.0);
    Runtime::Tick(0.0f);
    EXPECT_NEAR(static_cast<double>(mixed.size() / 2), 48000.0, 1.0);
}

TEST_F(AudioTest, TheWavFileOutputRecordsTheMixAsAPlayableFile)
{
    test::TempDir dir;
    std::string error;
    auto out = WavFileAudioOutput::Open(dir.path() / "run.wav", error);
    ASSERT_TRUE(out) << error;
    AudioMixer::instance().SetOutput(std::move(out));
    AudioSource* source = Source(Clip(4800));
    source->SetVolume(0.5f);
    source->Play();
    Frames(10, 0.02f); // 0.1 s of sound, then 0.1 s of silence
    // The mixer owns the writer, so taking the output away ends the recording before the file is
    // read back.
    AudioMixer::instance().SetOutput(nullptr);

    std::ifstream in(dir.path() / "run.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto recorded = std::dynamic_pointer_cast<AudioClip>(LoadAssetFromBytes("run.wav", bytes));
    ASSERT_TRUE(recorded);
    // Ten frames of 960 make 9600, of which the clip fills the first 4800 at 0.5 * 0.5 = 0.25. The
    // checks below look at both sides of that border.
    ASSERT_EQ(recorded->frames(), 9600u);
    EXPECT_NEAR(recorded->data()[0], 0.25f, 0.001f);
    EXPECT_NEAR(recorded->data()[4799 * 2], 0.25f, 0.001f);
    EXPECT_EQ(recorded->data()[4800 * 2], 0.0f);

    // The parent folders do not exist, so opening gives null and fills in the reason.
    EXPECT_FALSE(WavFileAudioOutput::Open(dir.path() / "no" / "such" / "dir.wav", error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
}

TEST_F(AudioTest, ATemplateSetsASourcesSettings)
{
    auto prefab = SceneLoader::LoadTemplateText(
        R"({"object": {"name": "Jingle", "children": [
            {"name": "a", "components": [{"type": "AudioSource", "fields": {"loop": true, "volume": 0.3}}]},
            {"name": "b", "components": [{"type": "AudioSource", "fields": {"volume": 4}}]}]}})",
        "jingle.prefab");
    GameObject* go = Object::Instantiate(*prefab->root());
    auto sources = go->GetComponentsInChildren<AudioSource>();
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(sources[0]->loop);
    EXPECT_FLOAT_EQ(sources[0]->volume(), 0.3f);
    EXPECT_FLOAT_EQ(sources[1]->volume(), 1.0f); // out of range: clamped when it wakes
}

TEST_F(AudioTest, WithoutASoundDeviceTheDeviceOutputIsSilentAfterOneWarning)
{
    // The test machine may have a device; force SDL's "no driver" case.
    setenv("SDL_AUDIODRIVER", "none-such", 1);
    // SDL looks at the variable when audio is opened, so it is set just before and removed right
    // after, to leave later tests alone.
    auto out = OpenDeviceAudioOutput();
    unsetenv("SDL_AUDIODRIVER");
    ASSERT_TRUE(out);
    // The caller gets a working object that discards the sound, not null, and so needs no special
    // case.
    EXPECT_TRUE(dynamic_cast<NullAudioOutput*>(out.get()));
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    EXPECT_TRUE(log.Contains("the run goes on silently"));
}
} // namespace
} // namespace hk::engine
