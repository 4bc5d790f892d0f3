#pragma once

#include <cstdint>

namespace hk
{
// The languages of the localised texts. A language value outside these reads the simplified
// Chinese text.
enum class LanguageType : std::int32_t
{
    ZH_CN = 0,
    ZH_TW = 1,
    English = 2,
};
} // namespace hk
