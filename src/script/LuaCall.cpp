/*
 * Routes native calls to the LuaManager singleton, and supplies the raw state on which Value
 * converts its arguments.
 */
#include "script/LuaCall.h"

#include "script/LuaManager.h"

namespace hk
{
std::optional<std::vector<lua::LuaValue>> LuaCall::CallFunc(const std::string& funcName,
                                                            std::span<const lua::LuaValue> args)
{
    return LuaManager::GetInstance().CallFunction(funcName, args);
}

lua_State* LuaCall::HostState()
{
    lua::LuaState* state = LuaManager::GetInstance().GetState();
    // A state object can exist and yet be closed; both cases throw before L() is asked.
    if (!state || !state->IsOpen())
        throw lua::LuaException("the Lua state is closed");
    return state->L();
}
} // namespace hk
