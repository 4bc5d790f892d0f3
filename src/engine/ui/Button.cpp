/*
 * Lets a click reach onClick only while the button is interactable.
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
} // namespace hk::engine
