/*
 * Enters the widget behaviours in the engine's component registry under fixed names, along with
 * their exposed fields and one listener method.
 */
#include "ui/WidgetRegistration.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/ListenerMethods.h"
#include "ui/AnimationEventTrigger.h"
#include "ui/EventListen.h"
#include "ui/EventPermeate.h"
#include "ui/GuideMaskBhv.h"

namespace hk
{
void RegisterWidgetComponents()
{
    using engine::ComponentRegistry;
    using engine::Field;
    ComponentRegistry::Register<EventListen>("EventListen", {});
    ComponentRegistry::Register<AnimationEventTrigger>("AnimationEventTrigger", {});
    engine::ListenerMethods::Register<AnimationEventTrigger>("AniMsgStr", &AnimationEventTrigger::AniMsgStr);
    // The string is the field's outside name; renaming the member leaves it valid, while changing
    // the string breaks files that use it.
    ComponentRegistry::Register<GuideMaskBhv>("GuideMaskBhv", {Field("target", &GuideMaskBhv::target)});
    ComponentRegistry::Register<EventPermeate>("EventPermeate", {Field("target", &EventPermeate::target)});
}
} // namespace hk
