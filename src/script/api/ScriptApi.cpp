/*
 * Fills a new script state with the native API, one subsystem at a time, beginning with the engine
 * types that later classes derive from; InstallScriptApi hands this routine to LuaManager.
 */
#include "script/api/ScriptApi.h"

#include "script/LuaManager.h"

namespace hk
{
void RegisterScriptApi(lua::LuaState& state)
{
    RegisterEngineApi(state);
    RegisterAppApi(state);
    RegisterScriptHostApi(state);
    RegisterTimingApi(state);
    RegisterResApi(state);
    RegisterWidgetApi(state);
    RegisterUiApi(state);
    RegisterPanelApi(state);
    RegisterWidgetToolApi(state);
    RegisterPlatformApi(state);
    RegisterNetApi(state);
    RegisterFxApi(state);
    RegisterPathApi(state);
}

void InstallScriptApi()
{
    LuaManager::SetRegistrar(&RegisterScriptApi);
}
} // namespace hk
