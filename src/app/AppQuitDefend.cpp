/*
 * Sends quit requests to a script function until DoQuit lifts the guard.
 */
#include "app/AppQuitDefend.h"

#include "engine/core/Application.h"
#include "script/LuaCall.h"

namespace hk
{
void AppQuitDefend::Init()
{
    engine::Application::SetWantsToQuit(&AppQuitDefend::DontQuit);
}

bool AppQuitDefend::DontQuit()
{
    LuaCall::CallFunc("AppQuitLogic.Defend", {});
    return false;
}

void AppQuitDefend::DoQuit()
{
    // Cleared first; with the guard still installed, DontQuit would refuse this request too.
    engine::Application::SetWantsToQuit(nullptr);
    engine::Application::RequestQuit();
}
} // namespace hk
