/*
 * Holds the current language, reads it from the preferences and stores and announces changes.
 */
#include "ui/LanguageMgr.h"

#include "app/GameLogger.h"
#include "engine/services/PlayerPrefs.h"
#include "res/NumberText.h"
#include "ui/EventDispatcher.h"
#include "ui/EventNameDef.h"

#include <string>

namespace hk
{
LanguageMgr& LanguageMgr::instance()
{
    static LanguageMgr s_instance;
    return s_instance;
}

void LanguageMgr::Init()
{
    language = StoredLanguage();
}

LanguageType LanguageMgr::StoredLanguage()
{
    // The default "0" parses normally, so a first start yields ZH_CN without a warning.
    const std::string stored = engine::PlayerPrefs::GetString(LANGUAGE_TYPE_KEY, "0");
    std::int32_t index = 0;
    if (ParseDecimalInteger(stored, index) != NumberError::None)
    {
        GameLogger::LogWarning("LanguageMgr: the stored LANGUAGE_TYPE '" + stored +
                               "' is not a language number, using 0");
        index = 0;
    }
    // The number is not range-checked: a stored "7" stays 7.
    return static_cast<LanguageType>(index);
}

void LanguageMgr::ChangeLanguageType(std::int32_t index)
{
    // Set before the dispatch, because handlers such as I18NText::Refresh fetch their text during
    // it.
    language = static_cast<LanguageType>(index);
    engine::PlayerPrefs::SetString(LANGUAGE_TYPE_KEY, std::to_string(index));
    EventDispatcher::instance().DispatchEvent(EventNameDef::LANGUAGE_TYPE_CHANGED);
}
} // namespace hk
