#pragma once
// Plays an animation clip on game time. The clip carries no curves here, only its length, its
// looping and its events: while playing, each event whose time the playback passes is sent to
// the object by name (SendMessage, the event's text as the argument), in time order. A frame
// that spans several events, or several loops, sends every one of them. A non-looping clip
// stops at its end (an event at the very end still fires); a looping one starts over.
//
// With playAutomatically the clip starts from the beginning each time the behaviour is
// enabled; disabling stops it. Without a clip nothing plays.
//
// Main thread only.

#include "engine/anim/AnimationClip.h"
#include "engine/core/Behaviour.h"

#include <memory>

namespace hk::engine
{
class Animation final : public Behaviour
{
public:
    std::shared_ptr<AnimationClip> clip;
    bool playAutomatically = true;

    // Starts the clip from its beginning; false when there is none.
    bool Play();
    void Stop()
    {
        m_playing = false;
        ++m_plays;
    }
    bool isPlaying() const { return m_playing; }
    // Seconds into the clip.
    float time() const { return m_time; }

    void OnEnable() override;
    void OnDisable() override { Stop(); }
    void Update() override;

private:
    // Sends the events in [from, to), or [from, to] when `throughEnd`; false when the step must
    // not go on (the object went away, or a receiver stopped, restarted or ended the playback).
    bool Fire(float from, float to, bool throughEnd);

    float m_time = 0.0f;
    bool m_playing = false;
    // Counts starts and stops, so that a step can tell that an event's receiver changed them.
    unsigned m_plays = 0;
};

void RegisterAnimComponents();
} // namespace hk::engine
