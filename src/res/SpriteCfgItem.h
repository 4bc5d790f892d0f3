#pragma once
// A row of the table "sprite2atlas.bytes": a sprite name and the resource id of the atlas that
// holds it.

#include "res/ConfigItem.h"
#include "res/ConfigText.h"

#include <cstdint>
#include <string>

namespace hk
{
class SpriteCfgItem final : public ConfigItem
{
public:
    ConfigText name;
    std::int32_t resId = 0;

    // `name`.
    std::string GetKey() const override { return name.str(); }
    const ObjectParser::Type& GetType() const override;
};
} // namespace hk
