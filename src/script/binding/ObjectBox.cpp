/*
 * Wraps native objects in Lua userdata and supplies the metamethods the wrappers share. PushObject
 * picks the registered class to present an object as, then looks in a registry table keyed by the
 * object's address for a box to reuse, and builds one only if that fails. The class helpers walk
 * the chain of registered bases, which is how a box held as a derived class serves where a base is
 * wanted.
 */
#include "script/binding/ObjectBox.h"

#include "script/binding/BinderDetail.h"

#include <cstdlib>
#include <cxxabi.h>
#include <new>
#include <stdexcept>

namespace hk::lua::detail
{
std::string ClassInfo::DisplayName() const
{
    if (!name.empty())
        return name;
    int status = 0;
    char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
    std::string out = status == 0 && demangled ? demangled : type->name();
    // The demangled text is allocated with malloc, hence free; freeing null is harmless.
    std::free(demangled);
    return out;
}

// A class counts as derived from itself, and a null class derives from nothing.
bool DerivesFrom(const ClassInfo* cls, const ClassInfo* want) noexcept
{
    for (; cls; cls = cls->base)
        if (cls == want)
            return true;
    return false;
}

void* CastTo(void* ptr, const ClassInfo* from, const ClassInfo* to) noexcept
{
    // Converts one step at a time, since a base part may lie at another address than the whole
    // object. A class without a base has no toBase, so the target must be on the chain.
    for (; from && from != to; from = from->base)
        ptr = from->toBase(ptr);
    return ptr;
}

void PushObject(lua_State* L, PushedObject object)
{
    BinderRegistry& registry = RegistryOf(L);
    const ClassEntry* entry = nullptr;
    void* ptr = object.ptr;
    const ClassInfo* cls = object.cls;
    // Held as its most derived registered class when that class is registered as derived from
    // the static one; otherwise as the static class.
    if (*object.dynamicType != *object.cls->type)
    {
        auto it = registry.classes.find(std::type_index(*object.dynamicType));
        if (it != registry.classes.end() && DerivesFrom(it->second.info, object.cls))
        {
            entry = &it->second;
            // The whole object's address is the right pointer for its dynamic type; the static
            // type's pointer may differ from it.
            ptr = object.identity;
            cls = entry->info;
        }
    }
    if (!entry)
    {
        auto it = registry.classes.find(std::type_index(*object.cls->type));
        // Thrown before anything is pushed, so the stack is unchanged.
        if (it == registry.classes.end())
            throw std::logic_error("the native class " + object.cls->DisplayName() + " is not registered with Lua");
        entry = &it->second;
    }

    lua_rawgeti(L, LUA_REGISTRYINDEX, registry.objectsRef);
    lua_pushlightuserdata(L, object.identity);
    lua_rawget(L, -2);
    // An address can be used again after its object has died, so a box found there is reused only
    // if its class matches and, for an engine object, its weak reference still yields this very
    // object.
    if (ObjectBox* box = ToBox(L, -1);
        box && box->cls == cls && box->Alive() && (!object.engineObject || box->life.Get() == object.engineObject))
    {
        // A box that only borrowed the object takes the share offered now; one that already has an
        // owner keeps it.
        if (object.owner && !box->owner)
            box->owner = std::move(object.owner);
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    void* memory = lua_newuserdata(L, sizeof(ObjectBox));
    new (memory)
        ObjectBox{ObjectBox::MAGIC,       ptr, cls, object.identity, engine::Ref<engine::Object>(object.engineObject),
                  std::move(object.owner)};
    lua_rawgeti(L, LUA_REGISTRYINDEX, entry->metatableRef);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, object.identity);
    lua_pushvalue(L, -2);
    // Replaces any stale box recorded for the same address.
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// Destroying the box drops its share of an owned object, which dies with the last share; a
// borrowed object is untouched. Lua frees the memory itself.
int BoxGc(lua_State* L)
{
    if (ObjectBox* box = ToBox(L, 1))
    {
        box->magic = 0;
        box->~ObjectBox();
    }
    return 0;
}

int BoxEqual(lua_State* L)
{
    // Dead boxes and foreign values all map to null, so two destroyed objects compare equal.
    auto identity = [](const ObjectBox* box) -> const void* { return box && box->Alive() ? box->identity : nullptr; };
    lua_pushboolean(L, identity(ToBox(L, 1)) == identity(ToBox(L, 2)) ? 1 : 0);
    return 1;
}

int BoxToString(lua_State* L)
{
    const ObjectBox* box = ToBox(L, 1);
    if (!box)
        lua_pushliteral(L, "userdata");
    else if (!box->cls->engineObject)
        lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->identity);
    else if (const engine::Object* obj = box->life.Get())
        lua_pushfstring(L, "%s (%s)", obj->name().c_str(), box->cls->name.c_str());
    else
        lua_pushliteral(L, "null");
    return 1;
}
} // namespace hk::lua::detail
