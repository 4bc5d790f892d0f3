#pragma once
// Script-side look-ups: a registered class by its full Lua name. Its GetNetManager, which
// answers the network bridge, is registered with the network library's table (NetApi.cpp),
// since the network library lies above the script host.

#include <string>

struct lua_State;

namespace hk
{
class LuaHelper
{
public:
    // Pushes the class table registered under `classname` ("Hearthkit.Util"), or nil; one value.
    static int GetType(lua_State* L, const std::string& classname);
};
} // namespace hk
