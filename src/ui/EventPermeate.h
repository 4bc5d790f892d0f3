#pragma once
// Lets pointer events through a full-screen layer to one object: a press, release or click on
// the layer is cast again against everything under the pointer, and when `target` is among
// the hits it receives the event (a press as a press, a release as a release, a click as a
// submit and then a click); otherwise the layer swallows it.
//
// A component that handles both submit and click gets only the click: the two mean the same
// action to it (a button would be pressed twice by one tap).
//
// Main thread only.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/input/EventHandlers.h"

namespace hk
{
class EventPermeate : public engine::Behaviour,
                      public engine::IPointerDownHandler,
                      public engine::IPointerUpHandler,
                      public engine::IPointerClickHandler
{
public:
    engine::Ref<engine::GameObject> target;

    void OnPointerDown(engine::PointerEventData& eventData) override;
    void OnPointerUp(engine::PointerEventData& eventData) override;
    void OnPointerClick(engine::PointerEventData& eventData) override;

private:
    // The target when the pointer's ray hits it, else null.
    engine::GameObject* HitTarget(const engine::PointerEventData& eventData) const;
};
} // namespace hk
