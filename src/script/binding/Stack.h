#pragma once
// How native values cross into Lua and back. Stack<T> is specialised for every value type:
//   static bool Is(lua_State*, int index, bool lenient)  can the value at `index` be a T?
//                      `lenient` admits Lua's own coercions (numeric texts as numbers,
//                      numbers as texts); strict matching chooses between overloads first
//   static T Get(lua_State*, int index)                   only after Is answered true
//   static void Push(lua_State*, const T&)
//   static std::string Name()                              for error messages
// and may add a fused check-and-read for the hot path of calls, with lenient matching:
//   static T Read(lua_State*, int index, bool& ok)         ok = false when it is not a T
// None of them raises a Lua error except on memory exhaustion. A type without a
// specialisation is a bound class and crosses as an object: T* (nil is nullptr, and so is a
// destroyed engine object), T&, engine::Ref<T>, and, into Lua only, std::unique_ptr<T> and
// std::shared_ptr<T> (Lua then owns the object, or a share of it). A subsystem specialises
// Stack for value types of its own (vectors, colours) the same way.

#include "script/binding/LuaException.h"
#include "script/binding/LuaRef.h"
#include "script/binding/ObjectBox.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace hk::lua
{
template <class T> struct Stack
{
    using Unbound = void;
};

// A type with a Stack specialisation of its own (not a bound class).
template <class T>
concept ValueType = !requires
{
    typename Stack<T>::Unbound;
};

namespace detail
{
inline int AbsIndex(lua_State* L, int index) noexcept
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

inline bool IsNumber(lua_State* L, int index, bool lenient) noexcept
{
    return lua_type(L, index) == LUA_TNUMBER || (lenient && lua_isnumber(L, index));
}

template <class T> T* CastBox(const ObjectBox* box) noexcept
{
    const ClassInfo* want = &ClassOf<T>();
    if (box->cls == want)
        return static_cast<T*>(box->ptr);
    return static_cast<T*>(CastTo(box->ptr, box->cls, want));
}

// A box of class T or a class derived from it, live or dead.
template <class T> const ObjectBox* BoxOf(lua_State* L, int index) noexcept
{
    const ObjectBox* box = ToBox(L, index);
    return box && (box->cls == &ClassOf<T>() || DerivesFrom(box->cls, &ClassOf<T>())) ? box : nullptr;
}

template <class T> void PushPointer(lua_State* L, T* p, std::shared_ptr<void> owner = {})
{
    using U = std::remove_cv_t<T>;
    U* q = const_cast<U*>(p);
    if (!q)
    {
        lua_pushnil(L);
        return;
    }
    PushedObject object{q, &ClassOf<U>(), q, &typeid(U), nullptr, std::move(owner)};
    if constexpr (std::is_polymorphic_v<U>)
    {
        object.identity = dynamic_cast<void*>(q);
        object.dynamicType = &typeid(*q);
    }
    if constexpr (std::is_base_of_v<engine::Object, U>)
    {
        if (q->IsDestroyed())
        {
            lua_pushnil(L);
            return;
        }
        object.engineObject = q;
    }
    PushObject(L, std::move(object));
}
} // namespace detail

template <> struct Stack<bool>
{
    static bool Is(lua_State* L, int i, bool) noexcept { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) noexcept { return lua_toboolean(L, i) != 0; }
    static void Push(lua_State* L, bool b) noexcept { lua_pushboolean(L, b ? 1 : 0); }
    static std::string Name() { return "boolean"; }
};

// Integers take any number in range, truncated toward zero.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Stack<T>
{
    static bool InRange(double d) noexcept
    {
        constexpr double LOW = static_cast<double>(std::numeric_limits<T>::min()) - 1.0;
        constexpr double HIGH = static_cast<double>(std::numeric_limits<T>::max()) + 1.0;
        return d > LOW && d < HIGH;
    }
    static bool Is(lua_State* L, int i, bool lenient) noexcept
    {
        return detail::IsNumber(L, i, lenient) && InRange(lua_tonumber(L, i));
    }
    static T Get(lua_State* L, int i) noexcept { return static_cast<T>(lua_tonumber(L, i)); }
    static T Read(lua_State* L, int i, bool& ok) noexcept
    {
        const lua_Number d = lua_tonumber(L, i);
        if ((d == 0 && !lua_isnumber(L, i)) || !InRange(d))
        {
            ok = false;
            return 0;
        }
        return static_cast<T>(d);
    }
    static void Push(lua_State* L, T v) noexcept { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Name() { return "integer"; }
};

template <class T>
requires std::is_floating_point_v<T>
struct Stack<T>
{
    static bool Is(lua_State* L, int i, bool lenient) noexcept { return detail::IsNumber(L, i, lenient); }
    static T Get(lua_State* L, int i) noexcept { return static_cast<T>(lua_tonumber(L, i)); }
    static T Read(lua_State* L, int i, bool& ok) noexcept
    {
        const lua_Number d = lua_tonumber(L, i);
        if (d == 0 && !lua_isnumber(L, i))
            ok = false;
        return static_cast<T>(d);
    }
    static void Push(lua_State* L, T v) noexcept { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static std::string Name() { return "number"; }
};

template <class T>
requires std::is_enum_v<T>
struct Stack<T>
{
    using Int = Stack<std::underlying_type_t<T>>;
    static bool Is(lua_State* L, int i, bool lenient) noexcept { return Int::Is(L, i, lenient); }
    static T Get(lua_State* L, int i) noexcept { return static_cast<T>(Int::Get(L, i)); }
    static void Push(lua_State* L, T v) noexcept { Int::Push(L, static_cast<std::underlying_type_t<T>>(v)); }
    static std::string Name() { return "integer"; }
};

template <> struct Stack<std::string_view>
{
    static bool Is(lua_State* L, int i, bool lenient) noexcept
    {
        return lua_type(L, i) == LUA_TSTRING || (lenient && lua_type(L, i) == LUA_TNUMBER);
    }
    // A view of the Lua string, valid while the value stays on the stack.
    static std::string_view Get(lua_State* L, int i) noexcept
    {
        std::size_t len = 0;
        const char* s = lua_tolstring(L, i, &len);
        return {s, len};
    }
    static void Push(lua_State* L, std::string_view s) { lua_pushlstring(L, s.data(), s.size()); }
    static std::string Name() { return "string"; }
};

template <> struct Stack<std::string>
{
    static bool Is(lua_State* L, int i, bool lenient) noexcept { return Stack<std::string_view>::Is(L, i, lenient); }
    static std::string Get(lua_State* L, int i) { return std::string(Stack<std::string_view>::Get(L, i)); }
    static void Push(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }
    static std::string Name() { return "string"; }
};

template <> struct Stack<const char*>
{
    static bool Is(lua_State* L, int i, bool lenient) noexcept { return Stack<std::string_view>::Is(L, i, lenient); }
    static const char* Get(lua_State* L, int i) noexcept { return lua_tostring(L, i); }
    static void Push(lua_State* L, const char* s)
    {
        if (s)
            lua_pushstring(L, s);
        else
            lua_pushnil(L);
    }
    static std::string Name() { return "string"; }
};

template <> struct Stack<std::nullptr_t>
{
    static bool Is(lua_State* L, int i, bool) noexcept { return lua_isnoneornil(L, i); }
    static std::nullptr_t Get(lua_State*, int) noexcept { return nullptr; }
    static void Push(lua_State* L, std::nullptr_t) noexcept { lua_pushnil(L); }
    static std::string Name() { return "nil"; }
};

// nil (or a missing trailing argument) is the empty optional.
template <class T> struct Stack<std::optional<T>>
{
    static bool Is(lua_State* L, int i, bool lenient) noexcept
    {
        return lua_isnoneornil(L, i) || Stack<T>::Is(L, i, lenient);
    }
    static std::optional<T> Get(lua_State* L, int i)
    {
        if (lua_isnoneornil(L, i))
            return std::nullopt;
        return Stack<T>::Get(L, i);
    }
    static void Push(lua_State* L, const std::optional<T>& v)
    {
        if (v)
            Stack<T>::Push(L, *v);
        else
            lua_pushnil(L);
    }
    static std::string Name() { return Stack<T>::Name() + "|nil"; }
};

// The array part of a table, 1 to its length.
template <class T> struct Stack<std::vector<T>>
{
    static bool Is(lua_State* L, int i, bool lenient)
    {
        i = detail::AbsIndex(L, i);
        if (lua_type(L, i) != LUA_TTABLE)
            return false;
        const int n = static_cast<int>(lua_objlen(L, i));
        for (int k = 1; k <= n; ++k)
        {
            lua_rawgeti(L, i, k);
            const bool ok = Stack<T>::Is(L, -1, lenient);
            lua_pop(L, 1);
            if (!ok)
                return false;
        }
        return true;
    }
    static std::vector<T> Get(lua_State* L, int i)
    {
        i = detail::AbsIndex(L, i);
        const int n = static_cast<int>(lua_objlen(L, i));
        std::vector<T> out;
        out.reserve(static_cast<std::size_t>(n));
        for (int k = 1; k <= n; ++k)
        {
            lua_rawgeti(L, i, k);
            out.push_back(Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
    static void Push(lua_State* L, const std::vector<T>& v)
    {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        int k = 0;
        for (const auto& item : v)
        {
            Stack<T>::Push(L, item);
            lua_rawseti(L, -2, ++k);
        }
    }
    static std::string Name() { return "{" + Stack<T>::Name() + "}"; }
};

template <> struct Stack<LuaValue>
{
    static bool Is(lua_State*, int, bool) noexcept { return true; }
    static LuaValue Get(lua_State* L, int i) { return LuaValue::FromStack(L, i); }
    static void Push(lua_State* L, const LuaValue& v) { v.Push(L); }
    static std::string Name() { return "any"; }
};

template <> struct Stack<LuaRef>
{
    static bool Is(lua_State*, int, bool) noexcept { return true; }
    static LuaRef Get(lua_State* L, int i) { return LuaRef::FromStack(L, i); }
    static void Push(lua_State* L, const LuaRef& v) { v.Push(L); }
    static std::string Name() { return "any"; }
};

// A function or nil (the empty reference).
template <> struct Stack<LuaFunction>
{
    static bool Is(lua_State* L, int i, bool) noexcept { return lua_isnoneornil(L, i) || lua_isfunction(L, i); }
    static LuaFunction Get(lua_State* L, int i) { return LuaFunction::FromStack(L, i); }
    static void Push(lua_State* L, const LuaFunction& v) { v.Push(L); }
    static std::string Name() { return "function"; }
};

// A table or nil (the empty reference).
template <> struct Stack<LuaTable>
{
    static bool Is(lua_State* L, int i, bool) noexcept { return lua_isnoneornil(L, i) || lua_istable(L, i); }
    static LuaTable Get(lua_State* L, int i) { return LuaTable::FromStack(L, i); }
    static void Push(lua_State* L, const LuaTable& v) { v.Push(L); }
    static std::string Name() { return "table"; }
};

// Objects by pointer: nil is nullptr, and so is a destroyed engine object.
template <class T>
requires(!ValueType<std::remove_cv_t<T>> && std::is_class_v<T>) struct Stack<T*>
{
    static bool Is(lua_State* L, int i, bool) noexcept
    {
        return lua_isnoneornil(L, i) || detail::BoxOf<std::remove_cv_t<T>>(L, i) != nullptr;
    }
    static T* Get(lua_State* L, int i) noexcept
    {
        const detail::ObjectBox* box = detail::ToBox(L, i);
        return box && box->Alive() ? detail::CastBox<std::remove_cv_t<T>>(box) : nullptr;
    }
    static void Push(lua_State* L, T* p) { detail::PushPointer(L, p); }
    static std::string Name() { return detail::ClassOf<T>().DisplayName() + "|nil"; }
};

template <class T> struct Stack<engine::Ref<T>>
{
    static bool Is(lua_State* L, int i, bool lenient) noexcept { return Stack<T*>::Is(L, i, lenient); }
    static engine::Ref<T> Get(lua_State* L, int i) noexcept { return engine::Ref<T>(Stack<T*>::Get(L, i)); }
    static void Push(lua_State* L, const engine::Ref<T>& r) { detail::PushPointer(L, r.Get()); }
    static std::string Name() { return Stack<T*>::Name(); }
};

// Into Lua only: Lua owns the object from here on.
template <class T> struct Stack<std::unique_ptr<T>>
{
    static_assert(!std::is_base_of_v<engine::Object, T>, "engine objects belong to their scene, not to Lua");
    static void Push(lua_State* L, std::unique_ptr<T> p)
    {
        T* raw = p.get();
        detail::PushPointer(L, raw, std::shared_ptr<T>(std::move(p)));
    }
    static std::string Name() { return detail::ClassOf<T>().DisplayName(); }
};

// Into Lua only: Lua holds a share of the object.
template <class T> struct Stack<std::shared_ptr<T>>
{
    static_assert(!std::is_base_of_v<engine::Object, T>, "engine objects belong to their scene, not to Lua");
    static void Push(lua_State* L, const std::shared_ptr<T>& p) { detail::PushPointer(L, p.get(), p); }
    static std::string Name() { return detail::ClassOf<T>().DisplayName(); }
};

// Pushes any native value: a value type, an object pointer, a text literal.
template <class T> void Push(lua_State* L, const T& value)
{
    if constexpr (std::is_array_v<T>)
        Stack<const char*>::Push(L, value);
    else
        Stack<std::remove_cv_t<T>>::Push(L, value);
}

namespace detail
{
// The value at `index` as an R, or LuaException naming `what` (the stack is left as it is).
template <class R> R Take(lua_State* L, int index, std::string_view what)
{
    using S = Stack<std::remove_cv_t<R>>;
    if (!S::Is(L, index, true))
        throw LuaException(std::string(what) + " is a " + luaL_typename(L, index) + ", not " + S::Name());
    return S::Get(L, index);
}
} // namespace detail

template <class R, class... A> inline R detail::CallRegistered(StateCore& core, int ref, const A&... args)
{
    lua_State* L = BeginCall(core, ref);
    int pushed = 0;
    try
    {
        ((lua::Push(L, args), ++pushed), ...);
    }
    catch (...)
    {
        lua_pop(L, 2 + pushed);
        throw;
    }
    (void)pushed;
    if constexpr (std::is_void_v<R>)
    {
        RunCall(core, L, sizeof...(A), 0);
        lua_pop(L, 1);
    }
    else
    {
        RunCall(core, L, sizeof...(A), 1);
        using S = Stack<std::remove_cv_t<R>>;
        if constexpr (requires(bool& b) { S::Read(L, -1, b); })
        {
            bool ok = true;
            R result = S::Read(L, -1, ok);
            if (ok) [[likely]]
            {
                lua_pop(L, 2);
                return result;
            }
        }
        struct Pop
        {
            lua_State* L;
            ~Pop() { lua_pop(L, 2); }
        } pop{L};
        return Take<R>(L, -1, "the result of the Lua function");
    }
}

template <class R, class... A> inline R LuaFunction::Call(const A&... args) const
{
    const Block& b = Usable();
    return detail::CallRegistered<R>(*b.core, b.ref, args...);
}

namespace detail
{
// Puts the stack back to `top` on every way out, a thrown conversion error included.
struct TopRestore
{
    lua_State* L;
    int top;
    ~TopRestore() { lua_settop(L, top); }
};
} // namespace detail

template <class V, class K> V LuaTable::Get(const K& key) const
{
    lua_State* L = state();
    const int top = lua_gettop(L);
    const detail::TopRestore restore{L, top};
    Push(L);
    lua::Push(L, key);
    lua_rawget(L, top + 1);
    return detail::Take<V>(L, top + 2, "the table field");
}

template <class K, class V> void LuaTable::Set(const K& key, const V& value) const
{
    lua_State* L = state();
    const int top = lua_gettop(L);
    const detail::TopRestore restore{L, top};
    Push(L);
    lua::Push(L, key);
    if (lua_isnil(L, -1) || (lua_type(L, -1) == LUA_TNUMBER && std::isnan(lua_tonumber(L, -1))))
        throw LuaException("a table key must not be nil or NaN");
    lua::Push(L, value);
    lua_rawset(L, top + 1);
}
} // namespace hk::lua
