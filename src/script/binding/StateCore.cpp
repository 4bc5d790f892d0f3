/*
 * Keeps what native handles need of a Lua state: a queue of registry slots waiting to be dropped,
 * and the registry entry that leads from a state to its core. Release and TakeReleased meet at one
 * vector under a mutex, and MarkClosed shuts that queue for good. RegisterCore must run on a state
 * before CoreOf, which dereferences what it finds without a null check.
 */
#include "script/binding/StateCore.h"

#include "script/binding/BinderDetail.h"

namespace hk::lua::detail
{
namespace
{
// Its address keys the core in the registry.
const char s_coreKey = 0;
} // namespace

StateCore::StateCore() : binder(std::make_unique<BinderRegistry>()) {}

StateCore::~StateCore() = default;

void StateCore::Release(int ref) noexcept
{
    std::lock_guard lock(m_mutex);
    if (m_open)
        m_released.push_back(ref);
}

std::vector<int> StateCore::TakeReleased()
{
    std::vector<int> out;
    std::lock_guard lock(m_mutex);
    // The swap empties the member, so each queued slot is handed out once.
    out.swap(m_released);
    return out;
}

void StateCore::MarkClosed()
{
    std::lock_guard lock(m_mutex);
    m_open = false;
    m_released.clear();
}

void RegisterCore(lua_State* L, StateCore* core)
{
    lua_pushlightuserdata(L, const_cast<char*>(&s_coreKey));
    lua_pushlightuserdata(L, core);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

StateCore& CoreOf(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&s_coreKey));
    lua_rawget(L, LUA_REGISTRYINDEX);
    auto* core = static_cast<StateCore*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return *core;
}

std::string ErrorText(lua_State* L, int index)
{
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER)
    {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, index, &len);
        return std::string(s, len);
    }
    return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
}
} // namespace hk::lua::detail
