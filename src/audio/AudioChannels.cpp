/*
 * Builds the pool of channels and routes each request to one of them. Initialize must run first,
 * since until then both lists are empty and requests find no channel. A sound takes the first idle
 * channel, while music can name its channel by index. The lists hold references that may come back
 * null, so each use checks the channel before calling it.
 */
#include "audio/AudioChannels.h"

#include "app/GameLogger.h"
#include "engine/core/Transform.h"

#include <string>

namespace hk
{
namespace
{
// Makes a scene object under the root and returns the channel component added to it; the lists
// keep a reference to that component, not to the object.
AudioChannelItem* MakeChannel(const std::string& name, engine::Transform* root)
{
    engine::GameObject* go = engine::GameObject::Create(name);
    go->transform()->SetParent(root, false);
    return go->AddComponent<AudioChannelItem>();
}
} // namespace

void AudioChannels::Initialize()
{
    engine::GameObject* root = engine::GameObject::Create("AudioChannelRoot");
    m_rootObj = root;
    m_soundList.clear();
    m_musicList.clear();
    for (int i = 0; i < SOUND_CHANNEL_CNT; ++i)
        m_soundList.emplace_back(MakeChannel("SoundChannel_" + std::to_string(i), root->transform()));
    // The position in the list is the channel number that PlayMusic receives, so entry 2 has to be
    // "MusicChannel_2".
    for (int i = 0; i < MUSIC_CHANNEL_CNT; ++i)
        m_musicList.emplace_back(MakeChannel("MusicChannel_" + std::to_string(i), root->transform()));
}

void AudioChannels::PlaySound(const std::shared_ptr<engine::AudioClip>& clip, bool loop, bool fadeIn)
{
    if (AudioChannelItem* channel = GetIdleSoundChannel())
        channel->Play(clip, loop, fadeIn);
}

void AudioChannels::PlayMusic(const std::shared_ptr<engine::AudioClip>& clip, bool loop, bool fadeIn, int channelId,
                              bool pauseOther)
{
    // With channelId 2, channels 0, 1 and 3 stop. With -1 no index matches, so all four are
    // stopped before the search for an idle one.
    if (pauseOther)
        for (std::size_t i = 0; i < m_musicList.size(); ++i)
            if (static_cast<int>(i) != channelId)
                if (AudioChannelItem* other = m_musicList[i].Get())
                    other->Stop(false);
    if (AudioChannelItem* channel = GetIdleMusicChannel(channelId))
        channel->Play(clip, loop, fadeIn);
}

void AudioChannels::StopSound(const std::shared_ptr<engine::AudioClip>& clip)
{
    // Clips are compared by pointer, which works because AudioCache returns the same pointer for a
    // name each time. If the sound plays on several channels at once, all of them stop.
    for (const auto& ref : m_soundList)
        if (AudioChannelItem* channel = ref.Get(); channel && channel->curClip() == clip && channel->IsPlaying())
            channel->Stop(false);
}

void AudioChannels::PauseSound(const std::shared_ptr<engine::AudioClip>& clip)
{
    // Only playing channels are paused, and a paused channel counts as idle, so a later PlaySound
    // may take it over.
    for (const auto& ref : m_soundList)
        if (AudioChannelItem* channel = ref.Get(); channel && channel->curClip() == clip && channel->IsPlaying())
            channel->Pause(false);
}

void AudioChannels::StopAll()
{
    for (const auto* list : {&m_soundList, &m_musicList})
        for (const auto& ref : *list)
            if (AudioChannelItem* channel = ref.Get())
                channel->Stop(false);
}

AudioChannelItem* AudioChannels::GetIdleSoundChannel() const
{
    for (const auto& ref : m_soundList)
        if (AudioChannelItem* channel = ref.Get(); channel && !channel->IsPlaying())
            return channel;
    return nullptr;
}

AudioChannelItem* AudioChannels::GetIdleMusicChannel(int channel) const
{
    if (channel == -1)
    {
        for (const auto& ref : m_musicList)
            if (AudioChannelItem* item = ref.Get(); item && !item->IsPlaying())
                return item;
        return nullptr;
    }
    // A numbered channel is returned even while it plays. The size test covers a call before
    // Initialize, when the list is still empty; a number such as 4 falls through to the error.
    if (channel >= 0 && channel < MUSIC_CHANNEL_CNT)
        return static_cast<std::size_t>(channel) < m_musicList.size()
                   ? m_musicList[static_cast<std::size_t>(channel)].Get()
                   : nullptr;
    GameLogger::LogError("GetIdleMusicChannel Error, channel: " + std::to_string(channel));
    return nullptr;
}

void AudioChannels::UpdateSoundVolume(float factor)
{
    for (const auto& ref : m_soundList)
        if (AudioChannelItem* channel = ref.Get())
            channel->UpdateVolume(factor);
}

void AudioChannels::UpdateMusicVolume(float factor)
{
    for (const auto& ref : m_musicList)
        if (AudioChannelItem* channel = ref.Get())
            channel->UpdateVolume(factor);
}
} // namespace hk
