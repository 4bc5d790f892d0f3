/*
 * Joins table, cache and channels into one service: a name becomes a row, the row a clip, and the
 * clip goes to a channel. Init must come before any playback, because it loads the table and
 * creates the channels. Volume changes go to the member, the channels and the preferences
 * together, so the three agree.
 */
#include "audio/AudioMgr.h"

#include "engine/services/PlayerPrefs.h"

namespace hk
{
std::unique_ptr<AudioMgr> AudioMgr::s_instance;

AudioMgr& AudioMgr::instance()
{
    // Created on first use; plain new is needed because the constructor is private and
    // std::make_unique could not reach it.
    if (!s_instance)
        s_instance.reset(new AudioMgr());
    return *s_instance;
}

void AudioMgr::ResetForTests()
{
    s_instance.reset();
}

void AudioMgr::Init()
{
    m_cfg.Initialize();
    m_channalMgr.Initialize();
    const float sound = engine::PlayerPrefs::GetFloat(SOUND_VOLUME_KEY, 1.0f);
    const float music = engine::PlayerPrefs::GetFloat(MUSIC_VOLUME_KEY, 1.0f);
    // Has to follow the channels' Initialize, since the factor is handed only to channels that
    // exist.
    UpdateSoundVolume(sound);
    UpdateMusicVolume(music);
}

void AudioMgr::PlaySoundEx(std::string_view audioName, bool loop, bool fadeIn)
{
    if (std::shared_ptr<engine::AudioClip> clip = m_cache.GetAudioClip(audioName))
        m_channalMgr.PlaySound(clip, loop, fadeIn);
}

void AudioMgr::PlayMusic(std::string_view audioName, bool loop, bool fadeIn, bool pauseOther)
{
    // The row is needed for its channel even when the clip is cached. Returning here also keeps an
    // unknown name from being looked up, and logged, a second time by the cache.
    const AudioCfgItem* row = m_cfg.GetAudioCfg(audioName);
    if (!row)
        return;
    if (std::shared_ptr<engine::AudioClip> clip = m_cache.GetAudioClip(audioName))
        m_channalMgr.PlayMusic(clip, loop, fadeIn, row->channel, pauseOther);
}

void AudioMgr::StopSound(std::string_view audioName)
{
    // Uses the lookup that never loads: a clip not yet requested cannot be playing through this
    // service.
    if (std::shared_ptr<engine::AudioClip> clip = m_cache.GetExistAudioClip(audioName))
        m_channalMgr.StopSound(clip);
}

void AudioMgr::PauseSound(std::string_view audioName)
{
    if (std::shared_ptr<engine::AudioClip> clip = m_cache.GetExistAudioClip(audioName))
        m_channalMgr.PauseSound(clip);
}

void AudioMgr::StopAll()
{
    m_channalMgr.StopAll();
}

void AudioMgr::UpdateSoundVolume(float factor)
{
    m_soundVolumeFactor = factor;
    m_channalMgr.UpdateSoundVolume(factor);
    engine::PlayerPrefs::SetFloat(SOUND_VOLUME_KEY, factor);
}

void AudioMgr::UpdateMusicVolume(float factor)
{
    m_musicVolumeFactor = factor;
    m_channalMgr.UpdateMusicVolume(factor);
    engine::PlayerPrefs::SetFloat(MUSIC_VOLUME_KEY, factor);
}
} // namespace hk
