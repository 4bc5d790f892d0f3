/*
 * Keeps the playback state of one sound: its clip, a position in sample frames and the playing and
 * paused flags. The control methods only change that state; the mixer, a friend class, can reach
 * it directly. Each constructor enters the source in the mixer and the destructor takes it out, so
 * the mixer must outlive every source.
 */
#include "engine/audio/AudioSource.h"

#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioRegistration.h"
#include "engine/core/ComponentRegistry.h"

#include <algorithm>
#include <cmath>

namespace hk::engine
{
AudioSource::AudioSource()
{
    AudioMixer::instance().Add(this);
}

// The copy takes the clip and settings, but position, flags and mixer slot start from their
// defaults, so copying a playing source gives a stopped one.
AudioSource::AudioSource(const AudioSource& other)
    : Behaviour(other), loop(other.loop), mute(other.mute), m_clip(other.m_clip), m_volume(other.m_volume)
{
    AudioMixer::instance().Add(this);
}

AudioSource::~AudioSource()
{
    AudioMixer::instance().Remove(this);
}

void AudioSource::SetClip(std::shared_ptr<AudioClip> clip)
{
    if (clip == m_clip)
        return;
    Stop();
    m_clip = std::move(clip);
}

void AudioSource::SetVolume(float volume)
{
    m_volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
}

void AudioSource::Play()
{
    if (!m_clip)
        return;
    m_position = 0;
    m_playing = true;
    m_paused = false;
}

void AudioSource::Pause()
{
    if (m_playing)
        m_paused = true;
}

void AudioSource::UnPause()
{
    m_paused = false;
}

void AudioSource::Stop()
{
    m_position = 0;
    m_playing = false;
    m_paused = false;
}

float AudioSource::time() const
{
    return static_cast<float>(static_cast<double>(m_position) / AudioFormat::SAMPLE_RATE);
}

void AudioSource::SetTime(float seconds)
{
    const std::size_t frames = m_clip ? m_clip->frames() : 0;
    // The limit is applied in double before the cast, because converting infinity or a huge value
    // to size_t is undefined. Without a clip, frames is 0 and so is the result.
    const double at =
        std::isnan(seconds) ? 0.0 : std::max(0.0, static_cast<double>(seconds)) * AudioFormat::SAMPLE_RATE;
    m_position = std::min(frames, static_cast<std::size_t>(std::min(at, static_cast<double>(frames))));
}

void AudioSource::Awake()
{
    // The registered field exposes m_volume itself, so a value stored through it has skipped the
    // clamp.
    SetVolume(m_volume);
}

void AudioSource::OnDisable()
{
    Stop();
}

void RegisterAudioComponents()
{
    ComponentRegistry::Register<AudioSource>("AudioSource", {
                                                                Field("loop", &AudioSource::loop),
                                                                Field("mute", &AudioSource::mute),
                                                                Field("volume", &AudioSource::m_volume),
                                                            });
}
} // namespace hk::engine
