/*
 * Drives a panel's visibility and passes each stage to optional functions of a bound Lua table.
 * LuaBind looks the functions up once, so later changes to the table's fields are not seen. Awake
 * has to run before Show, since it stores the object that Show and Hide switch on and off.
 */
#include "ui/BasePanel.h"

#include "script/LuaScriptException.h"
#include "script/binding/LuaState.h"

namespace hk
{
namespace
{
// A missing or non-function field gives an empty function, which CallHook skips.
lua::LuaFunction Hook(const lua::LuaTable& table, const char* name)
{
    lua::LuaValue value = table.Get<lua::LuaValue>(name);
    return value.type() == LUA_TFUNCTION ? value.Function() : lua::LuaFunction();
}
} // namespace

template <class... A> void BasePanel::CallHook(const lua::LuaFunction& hook, const A&... args) const
{
    if (!hook)
        return;
    // Callers see script errors as LuaScriptException: one already of that type passes unchanged,
    // and a LuaException is converted with its text and inner error.
    try
    {
        hook.Call<void>(m_luaObj, args...);
    }
    catch (const LuaScriptException&)
    {
        throw;
    }
    catch (const lua::LuaException& e)
    {
        throw LuaScriptException(e.what(), e.inner());
    }
}

void BasePanel::LuaBind(const lua::LuaTable& luaObj)
{
    m_luaObj = luaObj;
    if (!luaObj)
        return;
    luaFuncOnShow = Hook(luaObj, "OnShow");
    luaFuncOnHide = Hook(luaObj, "OnHide");
    luaFuncUpdate = Hook(luaObj, "Update");
    luaFuncRegistEvent = Hook(luaObj, "RegistEvent");
    luaFuncUnRegistEvent = Hook(luaObj, "UnRegistEvent");
}

void BasePanel::Awake()
{
    m_selfObj = gameObject();
    m_selfTransform = transform();
}

void BasePanel::Update()
{
    CallHook(luaFuncUpdate);
}

void BasePanel::Show()
{
    if (m_state == 1)
        return;
    // Set before the hooks run, so a Show called from within OnShow returns at once.
    m_state = 1;
    SetSelfActive(true);
    OnShow(m_selfTransform.Get());
    RegistEvent();
}

void BasePanel::RegistEvent()
{
    CallHook(luaFuncRegistEvent);
}

void BasePanel::OnShow(engine::Transform* parent)
{
    CallHook(luaFuncOnShow, parent);
}

void BasePanel::Hide()
{
    if (m_state == 0)
        return;
    // Hidden whatever the hooks do: the object is deactivated even when one raises.
    m_state = 0;
    try
    {
        OnHide();
        UnRegistEvent();
    }
    catch (...)
    {
        SetSelfActive(false);
        throw;
    }
    SetSelfActive(false);
}

void BasePanel::SetSelfActive(bool active)
{
    // The reference is empty before Awake and the call then does nothing.
    if (engine::GameObject* self = m_selfObj.Get())
        self->SetActive(active);
}

void BasePanel::OnHide()
{
    CallHook(luaFuncOnHide);
}

void BasePanel::UnRegistEvent()
{
    CallHook(luaFuncUnRegistEvent);
}
} // namespace hk
