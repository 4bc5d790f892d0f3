#pragma once
// Checks, in builds with assertions, that a function leaves the Lua stack as deep as it
// promised. The check runs at the function's return, not in a destructor: Lua errors unwind
// through these frames, and only a normal return is held to the promise.

#include "script/binding/LuaApi.h"

#include <cassert>

namespace hk::lua
{
class StackGuard
{
public:
    // `promised`: how many values the function leaves above the current top.
    StackGuard(lua_State* L, int promised) noexcept : m_L(L), m_expected(lua_gettop(L) + promised) {}

    bool Balanced(int extra = 0) const noexcept { return lua_gettop(m_L) == m_expected + extra; }
    // Returns `result` after asserting the balance, with `extra` values beyond the promise.
    template <class R> R Return(R result, int extra = 0) const noexcept
    {
        assert(Balanced(extra) && "Lua stack unbalanced");
        (void)extra;
        return result;
    }

private:
    lua_State* m_L;
    int m_expected;
};
} // namespace hk::lua
