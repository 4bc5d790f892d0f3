#pragma once
// Native objects in Lua. Each object is a userdata box with its class's metatable; the box
// says which registered class it holds the object as, and how the object lives:
//   - engine objects (hk::engine::Object) are held by a weak Ref: once destroyed, the box
//     reads as null (== another dead object, passes as nullptr, refuses method calls);
//   - objects that Lua owns (made by "New", or handed over as unique_ptr or shared_ptr) are
//     released when the box is collected;
//   - any other pointer is borrowed: its owner keeps it alive (the services' singletons).
// One object has one box while the box lives, so a pushed object is rawequal to itself.

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "script/binding/LuaApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace hk::lua::detail
{
// The native side of one bound class; one per C++ type, shared by every state.
struct ClassInfo
{
    const std::type_info* type;
    // The module-qualified Lua name, set when the class is registered.
    std::string name;
    const ClassInfo* base = nullptr;
    // This class's pointer converted to its base class's.
    void* (*toBase)(void*) = nullptr;
    bool engineObject = false;

    // The Lua name, or the C++ name before registration (for messages).
    std::string DisplayName() const;
};

template <class T> ClassInfo MakeClassInfo()
{
    return ClassInfo{&typeid(T), {}, nullptr, nullptr, std::is_base_of_v<engine::Object, T>};
}
template <class T> inline ClassInfo CLASS_INFO = MakeClassInfo<T>();
template <class T> ClassInfo& ClassOf() noexcept
{
    return CLASS_INFO<std::remove_cv_t<T>>;
}

struct ObjectBox
{
    static constexpr std::uint64_t MAGIC = 0x686b2e6f626a6563ULL;

    std::uint64_t magic = MAGIC;
    void* ptr; // the object, as a pointer to `cls`'s type
    const ClassInfo* cls;
    void* identity; // the address of the whole object
    engine::Ref<engine::Object> life;
    std::shared_ptr<void> owner;

    bool Alive() const noexcept { return !cls->engineObject || life.Get() != nullptr; }
};

// The box at `index`, or null for any other value (including other userdata).
inline ObjectBox* ToBox(lua_State* L, int index) noexcept
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ObjectBox))
        return nullptr;
    auto* box = static_cast<ObjectBox*>(lua_touserdata(L, index));
    return box->magic == ObjectBox::MAGIC ? box : nullptr;
}

// nil, or an engine object that has been destroyed (Lua never asks __eq about nil, so scripts
// ask this instead of `obj == nil`).
inline bool IsNull(lua_State* L, int index) noexcept
{
    if (lua_isnoneornil(L, index))
        return true;
    const ObjectBox* box = ToBox(L, index);
    return box && !box->Alive();
}

bool DerivesFrom(const ClassInfo* cls, const ClassInfo* want) noexcept;
// `ptr` held as `from` converted along the registered bases to `to` (DerivesFrom holds).
void* CastTo(void* ptr, const ClassInfo* from, const ClassInfo* to) noexcept;

struct PushedObject
{
    void* ptr;                         // as a pointer to `cls`'s type
    const ClassInfo* cls;              // the static type
    void* identity;                    // the whole object
    const std::type_info* dynamicType; // the most derived type (identity points at it)
    engine::Object* engineObject;      // set for engine objects
    std::shared_ptr<void> owner;       // set when Lua takes a share of the object
};
// Pushes the box of the object (reusing its live box), held as its most derived registered
// class. Throws std::logic_error when neither that nor its static class is registered.
void PushObject(lua_State* L, PushedObject object);

// The metamethods every class shares.
int BoxGc(lua_State* L);
int BoxEqual(lua_State* L);
int BoxToString(lua_State* L);
} // namespace hk::lua::detail
