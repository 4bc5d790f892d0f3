/*
 * Scans the class registry, which is keyed by type, for a matching name and leaves one value on
 * the Lua stack.
 */
#include "script/LuaHelper.h"

#include "script/binding/BinderDetail.h"

namespace hk
{
int LuaHelper::GetType(lua_State* L, const std::string& classname)
{
    for (const auto& [type, entry] : lua::detail::RegistryOf(L).classes)
        if (entry.info->name == classname)
        {
            lua_rawgeti(L, LUA_REGISTRYINDEX, entry.recordRef);
            lua_getfield(L, -1, "C");
            // Removes the record from beneath the fetched field.
            lua_remove(L, -2);
            return 1;
        }
    lua_pushnil(L);
    return 1;
}
} // namespace hk
