#pragma once
// One playback channel: a behaviour on its own scene object with the audio source it adds there.
// A channel's audible volume is its base volume (0 to 1, ramped by the fades) times the factor
// of its category, which the manager hands to every channel of the category; each fade step
// sets the source's volume anew, so a fade is heard as it runs and keeps the category factor.

#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

#include <functional>
#include <memory>

namespace hk
{
class AudioChannelItem : public engine::Behaviour
{
public:
    enum class AudioType
    {
        Sound = 0,
        Music = 1,
    };

    // Fade steps: 51 levels 0.02 apart, one per wait of this much game time.
    static constexpr int FADE_STEPS = 50;
    static constexpr float FADE_STEP_VOLUME = 0.02f;
    static constexpr float FADE_STEP_SECONDS = 0.01f;

    // Nothing assigns or reads it: every channel stays a Sound channel.
    AudioType audioType = AudioType::Sound;

    void Awake() override;

    // Sets the clip and loop flag and starts playback; with `fadeIn` the base volume ramps from
    // 0 to 1, replacing any fade that runs. Without, neither the base volume nor a running fade
    // is touched.
    void Play(std::shared_ptr<engine::AudioClip> clip, bool loop, bool fadeIn);
    // At once (a running fade goes on), or after a fade-out.
    void Stop(bool fadeOut);
    void Pause(bool fadeOut);
    bool IsPlaying() const;
    // The category factor: the source's volume becomes base volume × factor.
    void UpdateVolume(float factor);

    void FadeIn();
    // Ramps the base volume down to 0, then runs `cb` (when given).
    void FadeOut(std::function<void()> cb);
    void StopFade();

    float baseVolume() const { return m_baseVolume; }
    const std::shared_ptr<engine::AudioClip>& curClip() const { return m_curClip; }
    engine::AudioSource* source() const { return m_source.Get(); }
    bool isFading() const { return static_cast<bool>(m_fadeItr); }

private:
    engine::Routine FadeInRoutine();
    engine::Routine FadeOutRoutine(std::function<void()> cb);
    void SetBaseVolume(float volume);
    void ApplyVolume();

    engine::Coroutine m_fadeItr;
    float m_baseVolume = 1.0f;
    float m_factor = 1.0f;
    engine::Ref<engine::AudioSource> m_source;
    std::shared_ptr<engine::AudioClip> m_curClip;
};
} // namespace hk
