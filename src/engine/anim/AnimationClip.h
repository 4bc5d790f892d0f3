#pragma once
// An animation clip (".anim"): a length in seconds, whether it loops, and events at times into
// the clip, each naming a method of the animated object and carrying a text. The file is JSON:
//
//     { "length": 1.5, "loop": true,
//       "events": [ { "time": 0.5, "function": "AniMsgStr", "text": "hit" } ] }
//
// `length` is required (a finite number above 0); `loop` defaults to false; `events` to none.
// Each event needs a `time` from 0 to `length` and a non-empty `function`; `text` defaults to
// "". Unknown keys are refused.

#include "engine/assets/Asset.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hk::engine
{
struct AnimationEvent
{
    float time = 0.0f;
    std::string functionName;
    std::string stringParameter;
};

class AnimationClip final : public Asset
{
public:
    AnimationClip(std::string name, float length, bool loop, std::vector<AnimationEvent> events);

    // The clip of `json`, or null with the reason in `error`.
    static std::shared_ptr<AnimationClip> Parse(std::string name, std::string_view json, std::string& error);

    float length() const { return m_length; }
    bool isLooping() const { return m_loop; }
    // In time order; events at the same time keep their file order.
    const std::vector<AnimationEvent>& events() const { return m_events; }

private:
    float m_length;
    bool m_loop;
    std::vector<AnimationEvent> m_events;
};
} // namespace hk::engine
