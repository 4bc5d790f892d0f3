#pragma once
// The input step of the fuzz targets that drive a Lua module: the first byte and the rest of
// the input go to the script's global `Fuzz(pick, bytes)`, which must return without a Lua
// error (it catches the errors that bad input is allowed to raise); anything else is a finding.

#include "script/binding/LuaApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace hk::fuzz
{
inline int CallFuzz(lua_State* L, const char* target, const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    lua_getglobal(L, "Fuzz");
    lua_pushinteger(L, data[0]);
    lua_pushlstring(L, reinterpret_cast<const char*>(data + 1), size - 1);
    if (lua_pcall(L, 2, 0, 0) != 0)
    {
        std::fprintf(stderr, "%s: %s\n", target, lua_tostring(L, -1));
        __builtin_trap();
    }
    return 0;
}
} // namespace hk::fuzz
