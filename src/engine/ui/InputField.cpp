/*
 * Stores the text and copies it to the label, if there is one. Setting equal text stops early,
 * without an event.
 */
#include "engine/ui/InputField.h"

namespace hk::engine
{
void InputField::Set(std::string text, bool notify)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    Show();
    if (notify)
        onValueChanged.Invoke(m_text);
}

void InputField::Show() const
{
    if (Text* label = textComponent.Get())
        label->text = m_text;
}

bool InputField::EndEdit()
{
    if (!IsInteractable())
        return false;
    onEndEdit.Invoke(m_text);
    return true;
}

bool InputField::Type(std::string text)
{
    if (!IsInteractable())
        return false;
    SetText(std::move(text));
    // Fires even when the text is unchanged and SetText did nothing.
    onEndEdit.Invoke(m_text);
    return true;
}
} // namespace hk::engine
