#pragma once
// The current language of the localised texts, kept in the preferences store under
// "LANGUAGE_TYPE" as decimal text. A change through ChangeLanguageType is stored and announced
// as EventNameDef::LANGUAGE_TYPE_CHANGED; writing `language` directly does neither.

#include "ui/LanguageType.h"

#include <cstdint>

namespace hk
{
class LanguageMgr
{
public:
    static constexpr const char* LANGUAGE_TYPE_KEY = "LANGUAGE_TYPE";

    static LanguageMgr& instance();

    // ZH_CN until Init.
    LanguageType language = LanguageType::ZH_CN;

    // Takes the stored language (ZH_CN when none is stored, or, with a warning, when the
    // stored text is no decimal integer).
    void Init();
    // The stored language, as Init reads it; readable before Init (the update panel's texts).
    static LanguageType StoredLanguage();
    // Sets, stores and announces the language `index`.
    void ChangeLanguageType(std::int32_t index);
    std::int32_t languageIndex() const { return static_cast<std::int32_t>(language); }
};
} // namespace hk
