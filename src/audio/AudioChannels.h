#pragma once
// The twelve playback channels under the scene object "AudioChannelRoot": eight sound channels
// "SoundChannel_0".."SoundChannel_7", then four music channels "MusicChannel_0".."MusicChannel_3",
// and the rules that pick a channel for each request.

#include "audio/AudioChannelItem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"

#include <memory>
#include <vector>

namespace hk
{
class AudioChannels
{
public:
    static constexpr int SOUND_CHANNEL_CNT = 8;
    static constexpr int MUSIC_CHANNEL_CNT = 4;

    // Creates the root and the channel objects, sound channels first.
    void Initialize();

    // On the first idle sound channel; dropped silently when all eight play.
    void PlaySound(const std::shared_ptr<engine::AudioClip>& clip, bool loop, bool fadeIn);
    // With `pauseOther`, first stops (not pauses) every music channel whose index is not
    // `channelId`; then plays on GetIdleMusicChannel(channelId), replacing what it played.
    void PlayMusic(const std::shared_ptr<engine::AudioClip>& clip, bool loop, bool fadeIn, int channelId,
                   bool pauseOther);
    // Every playing sound channel whose current clip is `clip`; music channels are left alone.
    void StopSound(const std::shared_ptr<engine::AudioClip>& clip);
    void PauseSound(const std::shared_ptr<engine::AudioClip>& clip);
    void StopAll();

    // The first sound channel whose source is not playing (a paused one counts as idle), or null.
    AudioChannelItem* GetIdleSoundChannel() const;
    // -1: the first music channel not playing, or null; 0 to 3: that channel, playing or not;
    // anything else: null after "GetIdleMusicChannel Error, channel: ".
    AudioChannelItem* GetIdleMusicChannel(int channel) const;

    void UpdateSoundVolume(float factor);
    void UpdateMusicVolume(float factor);

    const std::vector<engine::Ref<AudioChannelItem>>& soundList() const { return m_soundList; }
    const std::vector<engine::Ref<AudioChannelItem>>& musicList() const { return m_musicList; }
    engine::GameObject* rootObj() const { return m_rootObj.Get(); }

private:
    std::vector<engine::Ref<AudioChannelItem>> m_soundList;
    std::vector<engine::Ref<AudioChannelItem>> m_musicList;
    engine::Ref<engine::GameObject> m_rootObj;
};
} // namespace hk
