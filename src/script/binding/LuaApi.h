#pragma once
// The Lua C API of the engine this build links: LuaJIT by default, PUC Lua 5.1 (its C++ build)
// with HK_LUA=lua51. Code of the binding layer uses only the Lua 5.1 API, which both offer; the
// few functions that only one of them has (and that the bit32 module exports as shims) are
// left alone so that either engine links cleanly.

#include <lua.hpp>
