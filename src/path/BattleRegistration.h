#pragma once

namespace hk
{
// Registers the battle scene helpers for scenes and templates.
void RegisterBattleComponents();
} // namespace hk
