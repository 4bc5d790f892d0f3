/*
 * Ties column names to row fields in one description, built on first use and then shared.
 */
#include "res/SpriteCfgItem.h"

namespace hk
{
const ObjectParser::Type& SpriteCfgItem::GetType() const
{
    static const ObjectParser::Type type = ObjectParser::Type::Of<SpriteCfgItem>({
        {"name", &SpriteCfgItem::name},
        {"resId", &SpriteCfgItem::resId},
    });
    return type;
}
} // namespace hk
