/*
 * Finds sprite rows by name; Init replaces the table, so keep no row across it.
 */
#include "res/SpriteCfg.h"

namespace hk
{
void SpriteCfg::Init()
{
    m_cfg = std::make_unique<ConfigFile<SpriteCfgItem>>("sprite2atlas.bytes");
}

const SpriteCfgItem* SpriteCfg::GetCfg(std::string_view name) const
{
    return m_cfg ? m_cfg->GetItem(name) : nullptr;
}
} // namespace hk
