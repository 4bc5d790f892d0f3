#pragma once
// A one-line text entry. Setting the text to a new value fires onValueChanged with it and shows
// it in `textComponent`; EndEdit() is the player leaving the field, which fires onEndEdit with
// the text. Type(text) is the player entering text and leaving: both, when the field is
// interactable, active and enabled.
// The player edits with the pointer and keyboard: a click starts editing; while editing, the
// frame's typed text is appended, Backspace removes the last character, and Return or the
// selection moving elsewhere ends the edit.

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/WidgetEvent.h"

#include <string>

namespace hk::engine
{
class InputField final : public Selectable, public IPointerClickHandler, public IDeselectHandler
{
public:
    // The label that shows the text.
    Ref<Text> textComponent;
    WidgetEvent<std::string> onValueChanged;
    WidgetEvent<std::string> onEndEdit;

    const std::string& text() const { return m_text; }
    void SetText(std::string text) { Set(std::move(text), true); }
    void SetTextWithoutNotify(std::string text) { Set(std::move(text), false); }
    // True when the field was being edited by the player (it is interactable, active and enabled).
    bool EndEdit();
    bool Type(std::string text);
    bool isFocused() const { return m_editing; }

    void OnEnable() override { Show(); }
    void OnDisable() override { m_editing = false; }
    void Update() override;
    void OnPointerClick(PointerEventData& eventData) override;
    void OnDeselect(BaseEventData&) override;

private:
    friend void RegisterUiComponents();

    void Set(std::string text, bool notify);
    void Show() const;

    std::string m_text;
    bool m_editing = false;
};
} // namespace hk::engine
