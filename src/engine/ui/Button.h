#pragma once
// A push button. Press() is the player's click: it fires onClick when the button is
// interactable, active and enabled.

#include "engine/ui/Selectable.h"
#include "engine/ui/WidgetEvent.h"

namespace hk::engine
{
class Button final : public Selectable
{
public:
    WidgetEvent<> onClick;

    // True when the click went through (and onClick ran).
    bool Press();
};
} // namespace hk::engine
