/*
 * Keeps one cache table per Lua state, found in the registry under the address of s_cacheKey, that
 * maps a type's address to the array of its field names. The constructor leaves the table on the
 * stack, starting a new one when the generation stored in it is out of date. Push then builds a
 * type's array on first use and pushes the stored one afterwards.
 */
#include "script/modules/SprotoFieldNames.h"

#include "script/modules/SprotoHandles.h"

namespace hk::sprotolua
{
namespace
{
// The registry key of the cache in each state.
const char s_cacheKey = 0;
} // namespace

FieldNames::FieldNames(lua_State* L) : m_L(L)
{
    const auto generation = static_cast<lua_Number>(SprotoHandles::Generation());
    lua_pushlightuserdata(L, const_cast<char*>(&s_cacheKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        // Index 0 cannot clash with a type, whose entry has a light userdata key.
        lua_rawgeti(L, -1, 0);
        const bool current = lua_tonumber(L, -1) == generation;
        lua_pop(L, 1);
        if (current)
        {
            // An absolute index stays right while more is pushed above the cache.
            m_cache = lua_gettop(L);
            return;
        }
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushnumber(L, generation);
    lua_rawseti(L, -2, 0);
    lua_pushlightuserdata(L, const_cast<char*>(&s_cacheKey));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
    m_cache = lua_gettop(L);
}

void FieldNames::Push(const SpType& type)
{
    lua_pushlightuserdata(m_L, const_cast<SpType*>(&type));
    lua_rawget(m_L, m_cache);
    if (!lua_isnil(m_L, -1))
        return;
    lua_pop(m_L, 1);
    const std::vector<SpField*>& fields = type.OrderedFields();
    lua_createtable(m_L, static_cast<int>(fields.size()), 0);
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        lua_pushlstring(m_L, fields[i]->Name.data(), fields[i]->Name.size());
        lua_rawseti(m_L, -2, static_cast<int>(i + 1));
    }
    lua_pushlightuserdata(m_L, const_cast<SpType*>(&type));
    lua_pushvalue(m_L, -2);
    lua_rawset(m_L, m_cache);
}
} // namespace hk::sprotolua
