/*
 * Registers the two diagnostic behaviours under their class names, each with an empty field list.
 */
#include "diag/DiagRegistration.h"

#include "diag/FPSGUI.h"
#include "diag/LogCat.h"
#include "engine/core/ComponentRegistry.h"

namespace hk
{
void RegisterDiagComponents()
{
    engine::ComponentRegistry::Register<FPSGUI>("FPSGUI", {});
    engine::ComponentRegistry::Register<LogCat>("LogCat", {});
}
} // namespace hk
