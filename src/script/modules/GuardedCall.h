#pragma once
// The one way the C modules' functions turn a native failure into a Lua error: the body runs
// inside a try block, and what it threw is raised only once the body's frames are gone, so
// that no Lua error jumps over a native destructor.

#include "script/binding/LuaApi.h"

#include <exception>
#include <new>
#include <string>

namespace hk::luamods
{
template <int (*BODY)(lua_State*)> int Guarded(lua_State* L)
{
    std::string message;
    try
    {
        return BODY(L);
    }
    catch (const std::bad_alloc&)
    {
        message = "not enough memory";
    }
    catch (const std::exception& e)
    {
        message = e.what();
    }
    lua_pushlstring(L, message.data(), message.size());
    return lua_error(L);
}
} // namespace hk::luamods
