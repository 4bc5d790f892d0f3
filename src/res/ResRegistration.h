#pragma once

namespace hk
{
// Registers the components that scenes and templates of the resources subsystem name.
void RegisterResComponents();
} // namespace hk
