/*
 * Lets scripts schedule delayed calls through DelayCallMgr, with a callback object or a plain Lua
 * function, and with or without a tag. Plain functions are wrapped so that a call falling due
 * after their state has closed does nothing.
 */
#include "script/api/Callbacks.h"
#include "script/api/ScriptApi.h"
#include "timing/DelayCallMgr.h"

namespace hk
{
namespace
{
// An empty function counts as dead. For others, state() is called only to see whether it throws a
// LuaException.
bool IsAlive(const lua::LuaFunction& fn)
{
    if (!fn)
        return false;
    try
    {
        (void)fn.state();
        return true;
    }
    catch (const lua::LuaException&)
    {
        return false;
    }
}

// The function runs only while its state is still open; a dead one is skipped silently.
DelayCallMgr::Action LuaAction(const lua::LuaFunction& fn)
{
    // The function is kept beside its wrapper because the liveness test needs the function itself.
    return [fn, call = WrapLuaFunction<>(fn)]
    {
        if (IsAlive(fn))
            call();
    };
}
} // namespace

void RegisterTimingApi(lua::LuaState& state)
{
    using Action = DelayCallMgr::Action;
    // Cancel works by tag, so a script that may need to cancel one call must use a tagged
    // overload.
    lua::Class<DelayCallMgr>(state, "DelayCallMgr")
        .Base<engine::Behaviour>()
        .StaticProperty<&DelayCallMgr::instance>("instance")
        .Method("Call", [](DelayCallMgr& m, float delayTime, Action cb) { m.Call(delayTime, std::move(cb)); })
        .Method("Call", [](DelayCallMgr& m, const std::string& tag, float delayTime, Action cb)
                { m.Call(tag, delayTime, std::move(cb)); })
        .Method("Call", [](DelayCallMgr& m, float delayTime, const lua::LuaFunction& luaFunc)
                { m.Call(delayTime, LuaAction(luaFunc)); })
        .Method("Call", [](DelayCallMgr& m, const std::string& tag, float delayTime, const lua::LuaFunction& luaFunc)
                { m.Call(tag, delayTime, LuaAction(luaFunc)); })
        .Method("Cancel", [](DelayCallMgr& m, const std::string& tag) { m.Cancel(tag); })
        .Method<&DelayCallMgr::Clear>("Clear");
}
} // namespace hk
