/*
 * Sends left clicks through Press, which invokes onClick only while the button is interactable.
 */
#include "engine/ui/Button.h"

namespace hk::engine
{
bool Button::Press()
{
    if (!IsInteractable())
        return false;
    onClick.Invoke();
    return true;
}

void Button::OnPointerClick(PointerEventData& eventData)
{
    if (eventData.button == PointerEventData::InputButton::Left)
        Press();
}
} // namespace hk::engine
