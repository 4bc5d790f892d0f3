/*
 * Makes a pressed widget's object the event system's selection, for primary presses while
 * interactable.
 */
#include "engine/ui/Selectable.h"

#include "engine/input/EventSystem.h"

namespace hk::engine
{
void Selectable::OnPointerDown(PointerEventData& eventData)
{
    if (IsPrimaryOn(eventData))
        EventSystem::SetSelectedGameObject(gameObject());
}
} // namespace hk::engine
