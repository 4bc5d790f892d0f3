/*
 * Advances a clip's time each frame and sends the events it passes to the object by method name.
 * Update works out the span covered and Fire sends the events in it. Each Play raises m_plays,
 * which lets Fire notice that a receiver restarted the playback.
 */
#include "engine/anim/Animation.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/SendMessage.h"
#include "engine/core/Time.h"
#include "engine/core/detail/SafeCall.h"

namespace hk::engine
{
bool Animation::Play()
{
    m_time = 0.0f;
    m_playing = clip != nullptr;
    ++m_plays;
    return m_playing;
}

void Animation::OnEnable()
{
    if (playAutomatically && clip)
        Play();
}

void Animation::Update()
{
    if (!m_playing || !clip)
        return;
    // Held for the whole step: an event's receiver may replace the clip.
    const std::shared_ptr<AnimationClip> playing = clip;
    const float length = playing->length();
    float from = m_time;
    float to = from + Time::deltaTime();
    if (!playing->isLooping())
    {
        if (to < length)
        {
            // Stored before Fire, because a receiver may call Play, and a later write would
            // overwrite its reset to 0.
            m_time = to;
            Fire(from, to, false);
            return;
        }
        m_time = length;
        m_playing = false;
        Fire(from, length, true);
        return;
    }
    // With length 1.0, a step from 0.9 to 1.2 fires 0.9 to 1.0 with the end included, then wraps
    // and fires 0 to 0.2.
    while (to >= length)
    {
        if (!Fire(from, length, true))
            return;
        from = 0.0f;
        to -= length;
    }
    m_time = to;
    Fire(from, to, false);
}

bool Animation::Fire(float from, float to, bool throughEnd)
{
    const std::shared_ptr<AnimationClip> playing = clip;
    const unsigned play = m_plays;
    const Ref<Animation> self(this);
    // A receiver may destroy or disable the object, or stop or restart the playback.
    auto goesOn = [&] { return self && isActiveAndEnabled() && m_plays == play; };
    for (const AnimationEvent& event : playing->events())
    {
        // An event exactly at `to` is left for the next step, which starts there and includes its
        // start, so it is not sent twice.
        if (event.time < from || event.time > to || (!throughEnd && event.time == to))
            continue;
        bool received = false;
        detail::SafeCall([&] { received = SendMessage(*gameObject(), event.functionName, event.stringParameter); });
        if (!goesOn())
            return false;
        if (!received)
            Debug::LogError("Animation event '" + event.functionName + "' of clip '" + playing->name() + "' on '" +
                            gameObject()->name() + "' has no receiver");
    }
    return m_playing;
}

void RegisterAnimComponents()
{
    ComponentRegistry::Register<Animation>("Animation", {
                                                            Field("clip", &Animation::clip),
                                                            Field("playAutomatically", &Animation::playAutomatically),
                                                        });
}
} // namespace hk::engine
