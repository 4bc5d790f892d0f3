#pragma once

namespace hk
{
// The widget tools' behaviours as scene and template files name them: EventListen,
// AnimationEventTrigger (and its event method "AniMsgStr"), GuideMaskBhv and EventPermeate.
void RegisterWidgetComponents();
} // namespace hk
