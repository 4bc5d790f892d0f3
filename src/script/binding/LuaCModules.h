#pragma once
// The linked Lua C modules. Their own headers are not C++-safe (no extern "C", and the cjson
// header lacks the safe opener), so the openers are declared here.

#include "script/binding/LuaApi.h"

extern "C"
{
    int luaopen_lpeg(lua_State* L);
    int luaopen_socket_core(lua_State* L);
    int luaopen_cjson(lua_State* L);
    int luaopen_cjson_safe(lua_State* L);
    int luaopen_bit32(lua_State* L);
}

namespace hk::lua
{
class LuaState;

// Opens lpeg, bit32 and socket.core, in that order, then cjson and cjson.safe; scripts reach
// each with require under those names.
void OpenLinkedCModules(LuaState& state);
} // namespace hk::lua
