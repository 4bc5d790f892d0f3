/*
 * Writes a localised string to the label beside it and repeats that on each language change,
 * through a handler registered on first enable and removed on destruction.
 */
#include "ui/I18NText.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Text.h"
#include "ui/EventDispatcher.h"
#include "ui/EventNameDef.h"
#include "ui/I18N.h"

namespace hk
{
I18NText::~I18NText()
{
    // The handler captures `this`, so it must not outlive the object. After OnDestroy this call
    // finds the handler already cleared and does nothing.
    Unregister();
}

void I18NText::OnEnable()
{
    Refresh();
    if (!m_onLanguageChanged)
    {
        // Kept as a member because UnRegist matches a native handler only by a copy of the same
        // one.
        m_onLanguageChanged = MyEventHandler([this](const EventArgs&) { Refresh(); });
        EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED, m_onLanguageChanged);
    }
}

void I18NText::OnDestroy()
{
    Unregister();
}

void I18NText::Refresh()
{
    if (i18NId == -1)
        return;
    if (engine::Text* label = GetComponent<engine::Text>())
        label->text = I18N::GetStr(i18NId);
}

void I18NText::Unregister()
{
    if (!m_onLanguageChanged)
        return;
    EventDispatcher::instance().UnRegist(EventNameDef::LANGUAGE_TYPE_CHANGED, m_onLanguageChanged);
    m_onLanguageChanged = MyEventHandler();
}

void RegisterI18NComponents()
{
    engine::ComponentRegistry::Register<I18NText>("I18NText", {engine::Field("i18NId", &I18NText::i18NId)});
}
} // namespace hk
