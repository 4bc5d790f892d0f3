#pragma once
// Native code calling Lua functions by dotted name through the script host's state.

#include "script/binding/LuaState.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hk
{
class LuaCall
{
public:
    // The function's results, or none when it does not exist (the miss is logged). A Lua error
    // throws LuaScriptException.
    static std::optional<std::vector<lua::LuaValue>> CallFunc(const std::string& funcName,
                                                              std::span<const lua::LuaValue> args = {});

    // A native value (an object, a list) as a value of the host's state, for the arguments of
    // CallFunc.
    template <class T> static lua::LuaValue Value(const T& value)
    {
        lua_State* L = HostState();
        lua::Push(L, value);
        lua::LuaValue out = lua::LuaValue::FromStack(L, -1);
        lua_pop(L, 1);
        return out;
    }

private:
    static lua_State* HostState();
};
} // namespace hk
