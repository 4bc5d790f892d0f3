/*
 * Holds the text and the editing state. Typed input, SetText and Type all pass through Set, which
 * ignores equal text, updates the label and then notifies. A click starts an edit; Return or
 * losing the selection ends it through EndEdit.
 */
#include "engine/ui/InputField.h"

#include "engine/input/EventSystem.h"
#include "engine/input/Input.h"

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

void InputField::OnPointerClick(PointerEventData& eventData)
{
    if (!IsPrimaryOn(eventData))
        return;
    m_editing = true;
    EventSystem::SetSelectedGameObject(gameObject());
}

void InputField::OnDeselect(BaseEventData&)
{
    if (!m_editing)
        return;
    // Cleared before EndEdit, so a listener that moves the selection cannot end the same edit
    // twice.
    m_editing = false;
    EndEdit();
}

void InputField::Update()
{
    if (!m_editing)
        return;
    // Works on a copy, so a Backspace and typed text in one frame make at most one change event.
    std::string text = m_text;
    if (Input::GetKeyDown(KeyCode::Backspace) && !text.empty())
    {
        // Back to the first byte of the last UTF-8 character.
        std::size_t end = text.size() - 1;
        // Continuation bytes have the form 10xxxxxx. For the bytes C3 A9, the loop steps from A9
        // back to C3 and both are erased.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            --end;
        text.erase(end);
    }
    text += Input::inputString();
    SetText(std::move(text));
    if (Input::GetKeyDown(KeyCode::Return))
    {
        m_editing = false;
        EndEdit();
    }
}

// Replaces the whole text instead of appending; onEndEdit fires even when the text is unchanged.
bool InputField::Type(std::string text)
{
    if (!IsInteractable())
        return false;
    SetText(std::move(text));
    onEndEdit.Invoke(m_text);
    return true;
}
} // namespace hk::engine
