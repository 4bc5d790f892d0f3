#pragma once

namespace hk
{
// Makes the diagnostics' behaviours known to scenes and templates ("FPSGUI", "LogCat").
void RegisterDiagComponents();
} // namespace hk
