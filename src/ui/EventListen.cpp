/*
 * Passes the engine's pointer calls on to the callbacks stored on the component, leaving out those
 * that are empty.
 */
#include "ui/EventListen.h"

#include "engine/core/GameObject.h"

namespace hk
{
namespace
{
void Call(const EventListen::PositionCallback& callback, const engine::PointerEventData& eventData)
{
    if (callback)
        callback(eventData.position);
}
} // namespace

void EventListen::OnPointerClick(engine::PointerEventData&)
{
    if (click)
        click();
}

void EventListen::OnPointerDown(engine::PointerEventData& eventData)
{
    Call(down, eventData);
}

void EventListen::OnPointerUp(engine::PointerEventData& eventData)
{
    Call(up, eventData);
}

void EventListen::OnPointerMove(engine::PointerEventData& eventData)
{
    Call(move, eventData);
}

void EventListen::OnPointerExit(engine::PointerEventData& eventData)
{
    Call(exit, eventData);
}

// Repeated calls for one object return the same listener, so callbacks set one at a time gather on
// it. A null object gives null, which callers have to test for.
EventListen* EventListen::Get(engine::GameObject* go)
{
    if (!go)
        return nullptr;
    EventListen* listen = go->GetComponent<EventListen>();
    return listen ? listen : go->AddComponent<EventListen>();
}
} // namespace hk
