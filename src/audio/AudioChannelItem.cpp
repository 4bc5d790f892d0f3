/*
 * Plays one clip at a time on its own source and ramps the volume with coroutines. Play, Stop and
 * Pause act on the source directly or through a fade, whose steps go through SetBaseVolume to
 * ApplyVolume. m_fadeItr holds the running fade, so StopFade has to come before a new one starts,
 * or two ramps would write the same volume in turn.
 */
#include "audio/AudioChannelItem.h"

#include "engine/core/GameObject.h"

namespace hk
{
void AudioChannelItem::Awake()
{
    m_baseVolume = 1.0f;
    m_source = gameObject()->AddComponent<engine::AudioSource>();
}

void AudioChannelItem::Play(std::shared_ptr<engine::AudioClip> clip, bool loop, bool fadeIn)
{
    // Copied before the move below, so curClip() can still be compared when a sound is stopped or
    // paused by clip.
    m_curClip = clip;
    if (engine::AudioSource* src = m_source.Get())
    {
        src->SetClip(std::move(clip));
        src->loop = loop;
        src->Play();
    }
    if (fadeIn)
    {
        // Silences the source before the fade routine takes its first step.
        SetBaseVolume(0.0f);
        StopFade();
        m_fadeItr = StartCoroutine(FadeInRoutine());
    }
}

void AudioChannelItem::Stop(bool fadeOut)
{
    if (!fadeOut)
    {
        if (engine::AudioSource* src = m_source.Get())
            src->Stop();
        return;
    }
    StopFade();
    FadeOut(
        [this]
        {
            if (engine::AudioSource* src = m_source.Get())
                src->Stop();
        });
}

void AudioChannelItem::Pause(bool fadeOut)
{
    if (!fadeOut)
    {
        if (engine::AudioSource* src = m_source.Get())
            src->Pause();
        return;
    }
    StopFade();
    FadeOut(
        [this]
        {
            if (engine::AudioSource* src = m_source.Get())
                src->Pause();
        });
}

bool AudioChannelItem::IsPlaying() const
{
    engine::AudioSource* src = m_source.Get();
    return src && src->IsPlaying();
}

void AudioChannelItem::UpdateVolume(float factor)
{
    m_factor = factor;
    ApplyVolume();
}

void AudioChannelItem::FadeIn()
{
    m_fadeItr = StartCoroutine(FadeInRoutine());
}

void AudioChannelItem::FadeOut(std::function<void()> cb)
{
    m_fadeItr = StartCoroutine(FadeOutRoutine(std::move(cb)));
}

void AudioChannelItem::StopFade()
{
    if (m_fadeItr)
        StopCoroutine(m_fadeItr);
    m_fadeItr = {};
}

engine::Routine AudioChannelItem::FadeInRoutine()
{
    for (int i = 0; i <= FADE_STEPS; ++i)
    {
        // Step 25 gives 25 × 0.02 = 0.5 and step 50 gives 1; the 51 waits of 0.01 s add up to
        // about half a second.
        SetBaseVolume(static_cast<float>(i) * FADE_STEP_VOLUME);
        co_await engine::WaitForSeconds{FADE_STEP_SECONDS};
    }
    m_fadeItr = {};
}

engine::Routine AudioChannelItem::FadeOutRoutine(std::function<void()> cb)
{
    for (int i = FADE_STEPS; i >= 0; --i)
    {
        SetBaseVolume(static_cast<float>(i) * FADE_STEP_VOLUME);
        co_await engine::WaitForSeconds{FADE_STEP_SECONDS};
    }
    // Runs after the wait at volume 0, so the source stops or pauses only once it is silent.
    // isFading() is still true inside the callback.
    if (cb)
        cb();
    m_fadeItr = {};
}

void AudioChannelItem::SetBaseVolume(float volume)
{
    m_baseVolume = volume;
    ApplyVolume();
}

void AudioChannelItem::ApplyVolume()
{
    if (engine::AudioSource* src = m_source.Get())
        src->SetVolume(m_baseVolume * m_factor);
}
} // namespace hk
