#pragma once
// Registers the platform services' components (the login behaviour, the advertising bridge)
// and their by-name methods with the engine, for scenes and templates. Call once at start.

namespace hk
{
void RegisterPlatformComponents();
} // namespace hk
