/*
 * Wraps a shared codec stream in a Lua userdata and gets it back from one. PushSpStream builds the
 * userdata around a StreamBox and attaches a metatable made once per state. Every metamethod then
 * goes through ToBox, which compares that metatable with the value's own before it trusts the
 * memory.
 */
#include "script/modules/LuaSpStream.h"

#include "net/sproto/SpStream.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace hk
{
namespace
{
// The registry key of the class's metatable in each state.
const char s_metatableKey = 0;

// Lives inside the memory of the userdata, so Lua frees the bytes but only Collect runs the
// destructor that gives up the share.
struct StreamBox
{
    std::shared_ptr<SpStream> stream;
};

StreamBox* ToBox(lua_State* L, int index)
{
    // When the value has no metatable lua_getmetatable pushes nothing, so this early return leaves
    // the stack as it was.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
        return nullptr;
    lua_pushlightuserdata(L, const_cast<char*>(&s_metatableKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    const bool ours = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    // Both tables are popped by now, so a negative index again names the caller's value.
    return ours ? static_cast<StreamBox*>(lua_touserdata(L, index)) : nullptr;
}

SpStream& Self(lua_State* L)
{
    SpStream* stream = ToSpStream(L, 1);
    if (!stream)
        luaL_typerror(L, 1, "SpStream");
    return *stream;
}

int Remaining(lua_State* L)
{
    const auto bytes = Self(L).Remaining();
    lua_pushlstring(L, reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 1;
}

int Index(lua_State* L)
{
    SpStream& stream = Self(L);
    const char* key = lua_tostring(L, 2);
    if (key && std::strcmp(key, "Position") == 0)
        lua_pushinteger(L, stream.Position());
    else if (key && std::strcmp(key, "Length") == 0)
        lua_pushinteger(L, stream.Length());
    else if (key && std::strcmp(key, "Remaining") == 0)
        lua_pushcfunction(L, &Remaining);
    else
        lua_pushnil(L);
    return 1;
}

int NewIndex(lua_State* L)
{
    SpStream& stream = Self(L);
    const char* key = lua_tostring(L, 2);
    if (!key || std::strcmp(key, "Position") != 0)
        return luaL_error(L, "SpStream has no assignable field '%s'", key ? key : luaL_typename(L, 2));
    const lua_Number position = luaL_checknumber(L, 3);
    // Written as a negated range so that NaN fails too. Positions count from the buffer's start:
    // with offset 10 and tail 30, 10 to 30 are accepted, and 30 leaves nothing to read.
    if (!(position >= stream.Offset() && position <= stream.Tail()) || position != std::floor(position))
        return luaL_error(L, "SpStream.Position %f lies outside the data (%d..%d)", position, stream.Offset(),
                          stream.Tail());
    stream.SetPosition(static_cast<int>(position));
    return 0;
}

int ToString(lua_State* L)
{
    const SpStream& stream = Self(L);
    lua_pushfstring(L, "SpStream (position %d, length %d)", stream.Position(), stream.Length());
    return 1;
}

int Collect(lua_State* L)
{
    if (StreamBox* box = ToBox(L, 1))
        box->~StreamBox();
    return 0;
}

// Leaves the metatable on top of the stack in both cases: found in the registry, or built and
// stored there on first use.
void PushMetatable(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&s_metatableKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (!lua_isnil(L, -1))
        return;
    lua_pop(L, 1);
    static const luaL_Reg METAMETHODS[] = {
        {"__index", &Index}, {"__newindex", &NewIndex}, {"__tostring", &ToString},
        {"__gc", &Collect},  {nullptr, nullptr},
    };
    lua_createtable(L, 0, 5);
    luaL_register(L, nullptr, METAMETHODS);
    // With this field set, getmetatable in a script returns the string and setmetatable raises an
    // error, so scripts cannot swap the metamethods.
    lua_pushliteral(L, "SpStream");
    lua_setfield(L, -2, "__metatable");
    lua_pushlightuserdata(L, const_cast<char*>(&s_metatableKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}
} // namespace

void PushSpStream(lua_State* L, std::shared_ptr<SpStream> stream)
{
    // The deepest point holds four values: the userdata, the metatable, its registry key and the
    // copy being stored.
    luaL_checkstack(L, 4, "PushSpStream");
    if (!stream)
    {
        lua_pushnil(L);
        return;
    }
    // Everything that may raise a memory error comes before the box takes its share.
    void* memory = lua_newuserdata(L, sizeof(StreamBox));
    PushMetatable(L);
    // The box is built before the metatable is attached, so __gc cannot run on raw memory.
    new (memory) StreamBox{std::move(stream)};
    lua_setmetatable(L, -2);
}

SpStream* ToSpStream(lua_State* L, int index)
{
    StreamBox* box = ToBox(L, index);
    return box ? box->stream.get() : nullptr;
}
} // namespace hk
