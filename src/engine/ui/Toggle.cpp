/*
 * Holds the on/off state and shows it through the check mark. Clicks, submits and code all end in
 * Set, which updates the mark before listeners run.
 */
#include "engine/ui/Toggle.h"

namespace hk::engine
{
void Toggle::Set(bool value, bool notify)
{
    if (m_isOn == value)
        return;
    m_isOn = value;
    ShowState();
    if (notify)
        onValueChanged.Invoke(m_isOn);
}

bool Toggle::Press()
{
    if (!IsInteractable())
        return false;
    SetIsOn(!m_isOn);
    return true;
}

void Toggle::OnPointerClick(PointerEventData& eventData)
{
    if (eventData.button == PointerEventData::InputButton::Left)
        Press();
}

void Toggle::ShowState() const
{
    if (Graphic* mark = graphic.Get())
        mark->SetEnabled(m_isOn);
}
} // namespace hk::engine
