/*
 * Lets scripts read members of a native object by name through the getters registered for its
 * class. The constructor accepts only a live native object and notes its class; GetVarByName finds
 * that class in the registry, fetches the getter and calls it on the object. Registration ties
 * calling the class to construction and indexing an instance to GetVarByName.
 */
#include "script/WrapCSObj.h"

#include "script/binding/Binder.h"
#include "script/binding/StackGuard.h"

#include <stdexcept>
#include <typeindex>

namespace hk
{
WrapCSObj::WrapCSObj(lua::LuaRef wrapped) : obj(std::move(wrapped)), type(nullptr)
{
    if (obj.IsEmpty())
        throw std::invalid_argument("WrapCSObj: the object is nil");
    lua_State* L = obj.state();
    obj.Push(L);
    const lua::detail::ObjectBox* box = lua::detail::ToBox(L, -1);
    const bool alive = box && box->Alive();
    if (box)
        type = box->cls;
    // Popped before the checks throw, so a refused object leaves the stack as it was.
    lua_pop(L, 1);
    if (!box)
        throw std::invalid_argument("WrapCSObj: not a native object");
    if (!alive)
        throw std::invalid_argument("WrapCSObj: the object is destroyed");
}

lua::LuaValue WrapCSObj::GetVarByName(const std::string& name) const
{
    lua_State* L = obj.state();
    const lua::StackGuard guard(L, 0);
    const int top = lua_gettop(L);
    const auto& classes = lua::detail::RegistryOf(L).classes;
    const auto entry = classes.find(std::type_index(*type->type));
    // An unregistered class reads as nil, just like an unknown member name below.
    if (entry == classes.end())
        return guard.Return(lua::LuaValue());
    // The record's getters chain to those of the base classes through their metatables.
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry->second.recordRef);
    lua_getfield(L, -1, "G");
    lua_pushlstring(L, name.data(), name.size());
    lua_gettable(L, -2);
    if (lua_isnil(L, -1))
    {
        lua_settop(L, top);
        return guard.Return(lua::LuaValue());
    }
    // The reference keeps the getter reachable after the stack is cut back.
    lua::LuaFunction getter = lua::LuaFunction::FromStack(L, -1);
    lua_settop(L, top);
    std::vector<lua::LuaValue> args{lua::LuaValue(obj)};
    std::vector<lua::LuaValue> results = getter.CallValues(args);
    // Only the getter's first result is passed on; no result reads as nil.
    return guard.Return(results.empty() ? lua::LuaValue() : results.front());
}

void RegisterWrapCSObj(lua::LuaState& state)
{
    lua::Class<WrapCSObj>(state, "WrapCSObj", "Hearthkit")
        .ClassMetamethod("__call",
                         [](const lua::LuaTable&, const lua::LuaRef& x) { return std::make_unique<WrapCSObj>(x); })
        .Metamethod("__index", [](WrapCSObj& self, const std::string& key) { return self.GetVarByName(key); })
        .ToString([](WrapCSObj& self) { return "WrapCSObj(" + self.type->name + ")"; });
}
} // namespace hk
