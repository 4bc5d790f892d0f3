#pragma once
// A sound player on a game object: one clip, a loop flag, a volume and a mute switch. Playback
// advances with the engine's frame clock (game time), in the mixer's step at the end of each
// frame, so a clip of 1.5 s stops playing after 1.5 s of frame time, whether or not anything
// listens. Only a source that is enabled on an active object is heard and advances; disabling it
// stops it.

#include "engine/audio/AudioClip.h"
#include "engine/core/Behaviour.h"

#include <cstddef>
#include <memory>

namespace hk::engine
{
class AudioMixer;

class AudioSource final : public Behaviour
{
public:
    AudioSource();
    AudioSource(const AudioSource& other);
    ~AudioSource() override;

    const std::shared_ptr<AudioClip>& clip() const { return m_clip; }
    // A new clip stops the one playing and rewinds.
    void SetClip(std::shared_ptr<AudioClip> clip);

    bool loop = false;
    bool mute = false;

    float volume() const { return m_volume; }
    // Clamped to 0..1; a value that is not a number counts as 0.
    void SetVolume(float volume);

    // From the start of the clip (a paused source too). Nothing without a clip.
    void Play();
    // Keeps the position; IsPlaying turns false.
    void Pause();
    // Goes on from a pause; nothing when the source is not paused.
    void UnPause();
    // Rewinds and ends playback (and a pause).
    void Stop();
    // Playing and not paused.
    bool IsPlaying() const { return m_playing && !m_paused; }
    bool isPaused() const { return m_playing && m_paused; }

    // The playback position in seconds.
    float time() const;
    // Clamped to the clip's length.
    void SetTime(float seconds);

    // A volume a scene or template gave is brought into range here.
    void Awake() override;
    void OnDisable() override;

private:
    friend class AudioMixer;
    friend void RegisterAudioComponents();

    std::shared_ptr<AudioClip> m_clip;
    float m_volume = 1.0f;
    std::size_t m_position = 0; // in sample frames
    bool m_playing = false;
    bool m_paused = false;
    std::size_t m_mixerSlot = 0;
};
} // namespace hk::engine
