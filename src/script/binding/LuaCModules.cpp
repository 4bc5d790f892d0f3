#include "script/binding/LuaCModules.h"

#include "script/binding/LuaState.h"

namespace hk::lua
{
void OpenLinkedCModules(LuaState& state)
{
    state.OpenCModule("lpeg", &luaopen_lpeg);
    state.OpenCModule("bit32", &luaopen_bit32);
    state.OpenCModule("socket.core", &luaopen_socket_core);
    // The core registers itself as "socket" too, which would stop require "socket" from
    // loading the Lua part of LuaSocket.
    lua_State* L = state.L();
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushnil(L);
    lua_setfield(L, -2, "socket");
    lua_pop(L, 1);
    state.OpenCModule("cjson", &luaopen_cjson);
    state.OpenCModule("cjson.safe", &luaopen_cjson_safe);
}
} // namespace hk::lua
