/*
 * Wraps a native or a Lua function behind one call operator and defines when two wrappers are
 * equal, which is what removal from the dispatcher relies on. The native function takes precedence
 * in both.
 */
#include "ui/MyEventHandler.h"

#include "script/binding/LuaException.h"
#include "script/binding/LuaState.h"

namespace hk
{
namespace
{
// The same Lua value (raw equality), for references that may come from separate wrappings.
bool SameValue(const lua::LuaRef& a, const lua::LuaRef& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() && b.IsEmpty();
    if (a == b)
        return true;
    try
    {
        lua_State* L = a.state();
        // lua_rawequal compares two slots of one stack, so references from different states cannot
        // be compared.
        if (L != b.state())
            return false;
        a.Push(L);
        b.Push(L);
        const bool same = lua_rawequal(L, -1, -2) != 0;
        // Takes off both pushed values, leaving the stack as it was.
        lua_pop(L, 2);
        return same;
    }
    catch (const lua::LuaException&)
    {
        return false; // the state is closed: only copies of one reference are equal
    }
}
} // namespace

MyEventHandler::MyEventHandler(Native fn) : m_native(fn ? std::make_shared<const Native>(std::move(fn)) : nullptr) {}

// m_func is declared before m_self and so already initialised when tested; a self table without a
// function is dropped.
MyEventHandler::MyEventHandler(lua::LuaFunction func, lua::LuaTable self)
    : m_func(std::move(func)), m_self(m_func.IsEmpty() ? lua::LuaTable() : std::move(self))
{
}

void MyEventHandler::operator()(const EventArgs& args) const
{
    if (m_native)
    {
        (*m_native)(args);
        return;
    }
    if (m_func.IsEmpty())
        return;
    if (m_self.IsEmpty())
    {
        m_func.CallValues(args);
        return;
    }
    EventArgs withSelf;
    withSelf.reserve(args.size() + 1);
    withSelf.emplace_back(m_self);
    withSelf.insert(withSelf.end(), args.begin(), args.end());
    m_func.CallValues(withSelf);
}

bool operator==(const MyEventHandler& a, const MyEventHandler& b)
{
    // A native handler compared with a Lua one meets a null pointer here and is unequal.
    if (a.m_native || b.m_native)
        return a.m_native == b.m_native;
    return SameValue(a.m_func, b.m_func) && SameValue(a.m_self, b.m_self);
}
} // namespace hk
