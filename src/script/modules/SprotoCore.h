#pragma once
// The sproto.core Lua module: the standard's Lua interface to the sproto codec (schemas as
// light userdata, records as Lua tables), plus schema text compiled by our own parser and
// decoding straight from the codec's streams (see LuaSpStream.h).

#include "script/binding/LuaApi.h"

extern "C"
{
    // Leaves the module table on the stack.
    int luaopen_sproto_core(lua_State* L);
}
