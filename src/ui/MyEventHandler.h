#pragma once
// The handler type of the event dispatcher: a callable taking the event's arguments. It wraps
// either a native function or a Lua function (called with its self table first when it has
// one). Equal handlers are the same native function object (copies of one handler), or the
// same Lua function with the same self table, however often a script wrapped them.

#include "script/binding/LuaRef.h"

#include <functional>
#include <memory>
#include <vector>

namespace hk
{
using EventArgs = std::vector<lua::LuaValue>;

class MyEventHandler
{
public:
    using Native = std::function<void(const EventArgs& args)>;

    // No handler ("none").
    MyEventHandler() = default;
    explicit MyEventHandler(Native fn);
    // A Lua function; an empty function gives no handler.
    explicit MyEventHandler(lua::LuaFunction func, lua::LuaTable self = {});

    explicit operator bool() const { return m_native || !m_func.IsEmpty(); }

    // Calls the handler; whatever it raises (a Lua error as LuaException) passes to the caller.
    void operator()(const EventArgs& args) const;

    friend bool operator==(const MyEventHandler& a, const MyEventHandler& b);

private:
    std::shared_ptr<const Native> m_native;
    lua::LuaFunction m_func;
    lua::LuaTable m_self;
};
} // namespace hk
