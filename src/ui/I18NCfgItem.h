#pragma once

#include <cstdint>
#include <string>

namespace hk
{
// One localised string of the table "i18nAppStrings", in each language.
struct I18NCfgItem
{
    std::int32_t id = -1;
    std::string zhCn;
    std::string zhTw;
    std::string english;
};
} // namespace hk
