#pragma once
// Native callbacks in Lua. A native operation that takes std::function<void(A...)> takes a
// callback object: one that native code handed to Lua, or one that a script made from a Lua
// function with a callback constructor (Engine.Action(fn), Engine.Action_int(fn) ...). nil is
// the empty callback. A Lua error inside a wrapped function reaches the native caller as
// LuaScriptException.

#include "script/LuaScriptException.h"
#include "script/binding/Binder.h"

#include <functional>
#include <memory>
#include <string>

namespace hk
{
template <class... A> struct NativeCallback
{
    std::function<void(A...)> fn;
};

// A native callback around a Lua function; an empty reference makes a callback that does nothing.
template <class... A> std::function<void(A...)> WrapLuaFunction(lua::LuaFunction f)
{
    return [f = std::move(f)](A... a)
    {
        if (!f)
            return;
        try
        {
            f.Call<void>(a...);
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

// Registers the callback constructor `name` of the module "Engine": calling the class with a
// Lua function makes a callback object, which Lua may call too.
template <class... A> void RegisterCallbackType(lua::LuaState& state, const std::string& name)
{
    using Callback = NativeCallback<A...>;
    lua::Class<Callback>(state, name, "Engine")
        .ClassMetamethod("__call", [](const lua::LuaTable&, const lua::LuaFunction& fn)
                         { return std::make_unique<Callback>(Callback{WrapLuaFunction<A...>(fn)}); })
        .Metamethod("__call",
                    [](Callback& self, A... a)
                    {
                        if (self.fn)
                            self.fn(a...);
                    });
}
} // namespace hk

namespace hk::lua
{
template <class... A> struct Stack<std::function<void(A...)>>
{
    using Callback = NativeCallback<A...>;
    static bool Is(lua_State* L, int i, bool) noexcept
    {
        const detail::ObjectBox* box = detail::BoxOf<Callback>(L, i);
        return lua_isnoneornil(L, i) || (box && box->Alive());
    }
    static std::function<void(A...)> Get(lua_State* L, int i)
    {
        if (lua_isnoneornil(L, i))
            return {};
        return detail::CastBox<Callback>(detail::ToBox(L, i))->fn;
    }
    static void Push(lua_State* L, const std::function<void(A...)>& fn)
    {
        if (!fn)
            lua_pushnil(L);
        else
            Stack<std::unique_ptr<Callback>>::Push(L, std::make_unique<Callback>(Callback{fn}));
    }
    static std::string Name() { return detail::ClassOf<Callback>().DisplayName(); }
};
} // namespace hk::lua
