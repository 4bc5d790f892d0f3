#include "script/LuaLooper.h"

#include "engine/core/Time.h"
#include "script/LuaScriptException.h"
#include "script/binding/LuaState.h"

namespace hk
{
LuaLooper& LuaLooper::GetInstance()
{
    static LuaLooper* instance = new LuaLooper; // lives until the process ends
    return *instance;
}

void LuaLooper::OnInit(lua::LuaState* state)
{
    luaState = state;
}

void LuaLooper::Destroy()
{
    luaState = nullptr;
}

lua::LuaState* LuaLooper::Attached() const
{
    return luaState && luaState->IsOpen() ? luaState : nullptr;
}

void LuaLooper::UpdateEx()
{
    lua::LuaState* state = Attached();
    if (!state)
        return;
    if (!state->LuaUpdate(engine::Time::deltaTime(), engine::Time::unscaledDeltaTime()))
        ThrowException();
    lua_pop(state->L(), 1);
    state->Collect();
    state->RefreshFunctions();
}

void LuaLooper::LateUpdateEx()
{
    lua::LuaState* state = Attached();
    if (!state)
        return;
    if (!state->LuaLateUpdate())
        ThrowException();
    lua_pop(state->L(), 1);
}

void LuaLooper::FixedUpdateEx()
{
    lua::LuaState* state = Attached();
    if (!state)
        return;
    if (!state->LuaFixedUpdate(engine::Time::fixedDeltaTime()))
        ThrowException();
    lua_pop(state->L(), 1);
}

void LuaLooper::ThrowException()
{
    lua_State* L = luaState->L();
    // Copied before the pop, after which Lua may free the string.
    std::string message = lua::detail::ErrorText(L, -1);
    lua_pop(L, 2);
    throw LuaScriptException(message, luaState->LastNativeException(), 1);
}
} // namespace hk
