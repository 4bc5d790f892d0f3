#pragma once

namespace hk
{
// Registers the components that scenes and templates of the script host name.
void RegisterScriptComponents();
} // namespace hk
