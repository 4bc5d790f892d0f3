#pragma once
// The protocol-buffer Lua modules (docs/lua-protobuf.md). Both share the state's one pool of
// types (PbSchema.h) and its codec (PbCodec.h):
//   pb          load(bytes), encode(type, t), decode(type, bytes), enum(type, nameOrNumber),
//               defaults(type), type(name), clear()
//   protobuf.c  register(bytes), encode(type, t), decode(type, bytes): the plain form a Lua
//               wrapper builds on (decoded tables have no metatables)

#include "script/binding/LuaApi.h"

extern "C"
{
    // Each leaves its module table on the stack.
    int luaopen_pb(lua_State* L);
    int luaopen_protobuf_c(lua_State* L);
}
