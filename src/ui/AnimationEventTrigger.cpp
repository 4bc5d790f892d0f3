/*
 * Hands an animation event's text to aniEvent, or drops it when unset.
 */
#include "ui/AnimationEventTrigger.h"

namespace hk
{
void AnimationEventTrigger::AniMsgStr(const std::string& msg)
{
    if (aniEvent)
        aniEvent(msg);
}
} // namespace hk
