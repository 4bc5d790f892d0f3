#pragma once
// The base of the widgets a player operates. A widget reacts to the player only while it is
// interactable and its behaviour is active and enabled; code may still set its values at any
// time. A press on an interactable widget selects it (it then takes the Return key).

#include "engine/core/Ref.h"
#include "engine/input/EventHandlers.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace hk::engine
{
class Selectable : public Behaviour, public IPointerDownHandler
{
public:
    bool interactable = true;
    // What shows the widget's state (for a button, its face).
    Ref<Graphic> targetGraphic;

    // The target graphic as an image, or null.
    Image* image() const { return dynamic_cast<Image*>(targetGraphic.Get()); }
    void SetImage(Image* image) { targetGraphic = image; }
    // Whether the player can operate the widget now.
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }

    void OnPointerDown(PointerEventData& eventData) override;

protected:
    // Whether a pointer event is the player's primary press on an interactable widget.
    bool IsPrimaryOn(const PointerEventData& eventData) const
    {
        return eventData.button == PointerEventData::InputButton::Left && IsInteractable();
    }

    Selectable() = default;
    Selectable(const Selectable&) = default;
};
} // namespace hk::engine
