#pragma once
// The engine's vectors cross into Lua as tables {x=, y=[, z=]} with the metatable of
// Engine.Vector2 or Engine.Vector3 (registered by RegisterEngineApi), and come back from any
// table with numeric fields x and y (and z).

#include "engine/core/Math.h"
#include "script/binding/Stack.h"

namespace hk::lua
{
namespace detail
{
inline constexpr const char* VECTOR2_METATABLE = "Engine.Vector2";
inline constexpr const char* VECTOR3_METATABLE = "Engine.Vector3";

inline bool HasNumberField(lua_State* L, int index, const char* key, bool lenient)
{
    lua_pushstring(L, key);
    lua_rawget(L, index);
    const bool ok = IsNumber(L, -1, lenient);
    lua_pop(L, 1);
    return ok;
}

inline float NumberField(lua_State* L, int index, const char* key)
{
    lua_pushstring(L, key);
    lua_rawget(L, index);
    const auto v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}

inline void SetNumberField(lua_State* L, const char* key, float v)
{
    lua_pushnumber(L, static_cast<lua_Number>(v));
    lua_setfield(L, -2, key);
}
} // namespace detail

// Fields are read raw: a metamethod reached while matching could raise outside protection.
template <> struct Stack<engine::Vector2>
{
    static bool Is(lua_State* L, int i, bool lenient)
    {
        i = detail::AbsIndex(L, i);
        return lua_type(L, i) == LUA_TTABLE && detail::HasNumberField(L, i, "x", lenient) &&
               detail::HasNumberField(L, i, "y", lenient);
    }
    static engine::Vector2 Get(lua_State* L, int i)
    {
        i = detail::AbsIndex(L, i);
        return {detail::NumberField(L, i, "x"), detail::NumberField(L, i, "y")};
    }
    static void Push(lua_State* L, engine::Vector2 v)
    {
        lua_createtable(L, 0, 2);
        detail::SetNumberField(L, "x", v.x);
        detail::SetNumberField(L, "y", v.y);
        luaL_getmetatable(L, detail::VECTOR2_METATABLE);
        lua_setmetatable(L, -2);
    }
    static std::string Name() { return "Vector2"; }
};

template <> struct Stack<engine::Vector3>
{
    static bool Is(lua_State* L, int i, bool lenient)
    {
        i = detail::AbsIndex(L, i);
        return lua_type(L, i) == LUA_TTABLE && detail::HasNumberField(L, i, "x", lenient) &&
               detail::HasNumberField(L, i, "y", lenient) && detail::HasNumberField(L, i, "z", lenient);
    }
    static engine::Vector3 Get(lua_State* L, int i)
    {
        i = detail::AbsIndex(L, i);
        return {detail::NumberField(L, i, "x"), detail::NumberField(L, i, "y"), detail::NumberField(L, i, "z")};
    }
    static void Push(lua_State* L, engine::Vector3 v)
    {
        lua_createtable(L, 0, 3);
        detail::SetNumberField(L, "x", v.x);
        detail::SetNumberField(L, "y", v.y);
        detail::SetNumberField(L, "z", v.z);
        luaL_getmetatable(L, detail::VECTOR3_METATABLE);
        lua_setmetatable(L, -2);
    }
    static std::string Name() { return "Vector3"; }
};
} // namespace hk::lua
