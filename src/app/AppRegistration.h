#pragma once

namespace hk
{
// Registers the components that scenes and templates of the application shell name.
void RegisterAppComponents();
} // namespace hk
