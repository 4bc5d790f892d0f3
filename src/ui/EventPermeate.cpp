/*
 * Hands pointer events that land on a covering layer to one chosen object beneath it. Each press,
 * release and click does its own hit test at its own position, so a press can be passed on while
 * its release, made elsewhere, is not. A click goes out in two passes, submit and then click, with
 * the target looked up again in between.
 */
#include "ui/EventPermeate.h"

#include "engine/input/EventSystem.h"
#include "engine/input/ExecuteEvents.h"

namespace hk
{
namespace
{
using namespace engine;

// Submit to the components of `go` that take submit but not click.
void SubmitToNonClickHandlers(GameObject* go, BaseEventData& eventData)
{
    ExecuteEvents::Execute<ISubmitHandler>(go, eventData,
                                           [](ISubmitHandler& handler, BaseEventData& data)
                                           {
                                               // The cast asks whether the same component also
                                               // implements click; if so it is left to the click
                                               // pass that follows.
                                               if (!dynamic_cast<IPointerClickHandler*>(&handler))
                                                   handler.OnSubmit(data);
                                           });
}
} // namespace

GameObject* EventPermeate::HitTarget(const PointerEventData& eventData) const
{
    GameObject* wanted = target.Get();
    if (!wanted)
        return nullptr;
    // Searches the whole list of hits, not just the first, since the layer itself may be among
    // them. The object itself is compared, so a hit on a child of the target does not count.
    for (const RaycastResult& hit : EventSystem::RaycastAll(eventData.position))
        if (hit.gameObject.Get() == wanted)
            return wanted;
    return nullptr;
}

void EventPermeate::OnPointerDown(PointerEventData& eventData)
{
    if (GameObject* go = HitTarget(eventData))
        ExecuteEvents::Execute<IPointerDownHandler>(
            go, eventData, [](IPointerDownHandler& handler, PointerEventData& data) { handler.OnPointerDown(data); });
}

void EventPermeate::OnPointerUp(PointerEventData& eventData)
{
    if (GameObject* go = HitTarget(eventData))
        ExecuteEvents::Execute<IPointerUpHandler>(
            go, eventData, [](IPointerUpHandler& handler, PointerEventData& data) { handler.OnPointerUp(data); });
}

void EventPermeate::OnPointerClick(PointerEventData& eventData)
{
    GameObject* go = HitTarget(eventData);
    if (!go)
        return;
    // Taken before the submit runs, because the raw pointer `go` may no longer be valid
    // afterwards.
    const Ref<GameObject> hit(go);
    SubmitToNonClickHandlers(go, eventData);
    // The submit may have destroyed or hidden the target: Execute checks it again.
    ExecuteEvents::Execute<IPointerClickHandler>(hit.Get(), eventData,
                                                 [](IPointerClickHandler& handler, PointerEventData& data)
                                                 { handler.OnPointerClick(data); });
}
} // namespace hk
