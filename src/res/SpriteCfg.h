#pragma once
// Which atlas holds each sprite: the table "sprite2atlas.bytes" of the configuration archive.

#include "res/ConfigFile.h"
#include "res/SpriteCfgItem.h"

#include <memory>
#include <string_view>

namespace hk
{
class SpriteCfg
{
public:
    // Loads the table (again, on a second call).
    void Init();
    // The row of a sprite name; null before Init or when the table lacks it.
    const SpriteCfgItem* GetCfg(std::string_view name) const;

private:
    std::unique_ptr<ConfigFile<SpriteCfgItem>> m_cfg;
};
} // namespace hk
