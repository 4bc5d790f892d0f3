#pragma once
// A one-line text entry. Setting the text to a new value fires onValueChanged with it and shows
// it in `textComponent`; EndEdit() is the player leaving the field, which fires onEndEdit with
// the text. Type(text) is the player entering text and leaving: both, when the field is
// interactable, active and enabled.

#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/WidgetEvent.h"

#include <string>

namespace hk::engine
{
class InputField final : public Selectable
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

    void OnEnable() override { Show(); }

private:
    friend void RegisterUiComponents();

    void Set(std::string text, bool notify);
    void Show() const;

    std::string m_text;
};
} // namespace hk::engine
