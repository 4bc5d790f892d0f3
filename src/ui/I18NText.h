#pragma once
// Shows a localised string on the text label of its game object and follows language changes.
// The label (engine::Text) is a sealed widget, so the localisation sits beside it as its own
// behaviour: when enabled it refreshes the label and, the first time, registers for
// "LANGUAGE_TYPE_CHANGED"; the registration lasts until the behaviour is destroyed, so a
// disabled text keeps its hidden label up to date too. In a template file:
//
//     { "type": "I18NText", "fields": { "i18NId": 1 } }

#include "engine/core/Behaviour.h"
#include "ui/MyEventHandler.h"

#include <cstdint>

namespace hk
{
class I18NText : public engine::Behaviour
{
public:
    // -1: no string; the label is left alone.
    std::int32_t i18NId = -1;

    I18NText() = default;
    // A copy (Instantiate) takes the id only; it registers for itself.
    I18NText(const I18NText& other) : Behaviour(other), i18NId(other.i18NId) {}
    I18NText& operator=(const I18NText&) = delete;
    ~I18NText() override;

    void OnEnable() override;
    void OnDestroy() override;

    // Sets the label's text to the string `i18NId` in the current language.
    void Refresh();

private:
    void Unregister();

    MyEventHandler m_onLanguageChanged;
};

// Registers I18NText with the component registry.
void RegisterI18NComponents();
} // namespace hk
