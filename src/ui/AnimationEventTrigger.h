#pragma once
// The receiver of animation events: a clip's event that names "AniMsgStr" reaches the
// object's AnimationEventTrigger with the event's text, which goes on to `aniEvent`.
//
// Main thread only.

#include "engine/core/Behaviour.h"

#include <functional>
#include <string>

namespace hk
{
class AnimationEventTrigger : public engine::Behaviour
{
public:
    std::function<void(std::string)> aniEvent;

    // Calls aniEvent(msg) when it is set.
    void AniMsgStr(const std::string& msg);
};
} // namespace hk
