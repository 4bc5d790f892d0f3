#pragma once
// Native callbacks in Lua. A native operation that takes std::function<R(A...)> takes a
// function object: one that native code handed to Lua, or one that a script made from a Lua
// function with a constructor (Engine.Action(fn), Engine.Action_int(fn), Engine.Predicate_int(fn)
// ...). nil is the empty function. A Lua error inside a wrapped function reaches the native
// caller as LuaScriptException.

#include "script/LuaScriptException.h"
#include "script/binding/Binder.h"

#include <functional>
#include <memory>
#include <string>

namespace hk
{
// A native function object in Lua; NativeCallback is the kind that returns nothing.
template <class R, class... A> struct NativeFunction
{
    std::function<R(A...)> fn;
};
template <class... A> using NativeCallback = NativeFunction<void, A...>;

// A native function around a Lua function, converting its first result to R; an empty
// reference makes one that does nothing (and returns R's default).
template <class R, class... A> std::function<R(A...)> WrapLuaFunctionAs(lua::LuaFunction f)
{
    return [f = std::move(f)](A... a) -> R
    {
        if (!f)
            return R();
        try
        {
            return f.Call<R>(a...);
        }
        catch (const LuaScriptException&)
        {
            throw;
        }
        catch (const lua::LuaException& e)
        {
            throw LuaScriptException(e.what(), e.inner());
        }
    };
}
template <class... A> std::function<void(A...)> WrapLuaFunction(lua::LuaFunction f)
{
    return WrapLuaFunctionAs<void, A...>(std::move(f));
}

// Registers the function constructor `name` of the module "Engine": calling the class with a
// Lua function makes a native function object, which Lua may call too.
template <class R, class... A> void RegisterFunctionType(lua::LuaState& state, const std::string& name)
{
    using Function = NativeFunction<R, A...>;
    lua::Class<Function>(state, name, "Engine")
        .ClassMetamethod("__call", [](const lua::LuaTable&, const lua::LuaFunction& fn)
                         { return std::make_unique<Function>(Function{WrapLuaFunctionAs<R, A...>(fn)}); })
        .Metamethod("__call", [](Function& self, A... a) -> R { return self.fn ? self.fn(a...) : R(); });
}
template <class... A> void RegisterCallbackType(lua::LuaState& state, const std::string& name)
{
    RegisterFunctionType<void, A...>(state, name);
}
} // namespace hk

namespace hk::lua
{
template <class R, class... A> struct Stack<std::function<R(A...)>>
{
    using Function = NativeFunction<R, A...>;
    static bool Is(lua_State* L, int i, bool) noexcept
    {
        const detail::ObjectBox* box = detail::BoxOf<Function>(L, i);
        return lua_isnoneornil(L, i) || (box && box->Alive());
    }
    static std::function<R(A...)> Get(lua_State* L, int i)
    {
        if (lua_isnoneornil(L, i))
            return {};
        return detail::CastBox<Function>(detail::ToBox(L, i))->fn;
    }
    static void Push(lua_State* L, const std::function<R(A...)>& fn)
    {
        if (!fn)
            lua_pushnil(L);
        else
            Stack<std::unique_ptr<Function>>::Push(L, std::make_unique<Function>(Function{fn}));
    }
    static std::string Name() { return detail::ClassOf<Function>().DisplayName(); }
};
} // namespace hk::lua
