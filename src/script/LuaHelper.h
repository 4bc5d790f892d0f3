#pragma once
// Script-side look-ups: a registered class by its full Lua name, and the network bridge.

#include <string>

struct lua_State;

namespace hk
{
class NetworkManager;

class LuaHelper
{
public:
    // Pushes the class table registered under `classname` ("Hearthkit.Util"), or nil; one value.
    static int GetType(lua_State* L, const std::string& classname);
    // The NetworkManager singleton. Defined by the network library, which also registers it
    // for scripts.
    static NetworkManager* GetNetManager();
};
} // namespace hk
