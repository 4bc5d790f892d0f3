#pragma once
// A push button. Press() is the player's click: it fires onClick when the button is
// interactable, active and enabled. A pointer click (primary button) and submit press it.

#include "engine/ui/Selectable.h"
#include "engine/ui/WidgetEvent.h"

namespace hk::engine
{
class Button final : public Selectable, public IPointerClickHandler, public ISubmitHandler
{
public:
    WidgetEvent<> onClick;

    // True when the click went through (and onClick ran).
    bool Press();

    void OnPointerClick(PointerEventData& eventData) override;
    void OnSubmit(BaseEventData&) override { Press(); }
};
} // namespace hk::engine
