#pragma once
// The audio service: short sounds on eight channels, music on four, sounds found by name in the
// table "audioConfig", every loaded clip kept, and two volume factors (sound, music) kept in the
// preferences store across runs. Not visible to scripts; main thread only.

#include "audio/AudioCache.h"
#include "audio/AudioCfg.h"
#include "audio/AudioChannels.h"

#include <memory>
#include <string_view>

namespace hk
{
class AudioMgr
{
public:
    static constexpr const char* SOUND_VOLUME_KEY = "SOUND_VOLUME_FACTOR";
    static constexpr const char* MUSIC_VOLUME_KEY = "MUSIC_VOLUME_FACTOR";

    static AudioMgr& instance();
    // For tests: a fresh service (the scene objects of the old one are left to the scene).
    static void ResetForTests();

    // Loads the table, builds the channels, then reads and applies both factors (writing them
    // back to the preferences). Once, at start-up.
    void Init();

    void PlaySound(std::string_view audioName) { PlaySoundEx(audioName, false, false); }
    void PlaySoundEx(std::string_view audioName, bool loop, bool fadeIn);
    // On the row's music channel (see AudioChannels::PlayMusic).
    void PlayMusic(std::string_view audioName, bool loop, bool fadeIn, bool pauseOther);
    void StopSound(std::string_view audioName);
    void PauseSound(std::string_view audioName);
    void StopAll();
    const AudioCfgItem* GetCfgItem(std::string_view audioName) const { return m_cfg.GetAudioCfg(audioName); }

    // Store, apply to the category's channels and persist; the factor is taken as given.
    void UpdateSoundVolume(float factor);
    void UpdateMusicVolume(float factor);

    float soundVolumeFactor() const { return m_soundVolumeFactor; }
    float musicVolumeFactor() const { return m_musicVolumeFactor; }
    const AudioChannels& channels() const { return m_channalMgr; }
    const AudioCache& cache() const { return m_cache; }

private:
    AudioMgr() = default;

    static std::unique_ptr<AudioMgr> s_instance;

    AudioCfg m_cfg;
    AudioChannels m_channalMgr; // spelt so by the service's authors
    AudioCache m_cache;
    float m_soundVolumeFactor = 1.0f;
    float m_musicVolumeFactor = 1.0f;
};
} // namespace hk
