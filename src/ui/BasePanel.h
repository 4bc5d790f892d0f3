#pragma once
// The behaviour every panel carries. A panel is shown and hidden by the panel manager; a
// script panel hands each step to the hook functions of its Lua table, a native panel
// overrides the steps (calling the base step first).
//
// Show: state 1, the object active, OnShow(own transform), then RegistEvent.
// Hide: OnHide, UnRegistEvent, the object inactive, then state 0.
// Showing a shown panel, or hiding a hidden one, does nothing. The state changes before the
// hooks run, so a hook that raises leaves a panel that can still be hidden and shown again;
// the error itself reaches the caller as LuaScriptException (the engine logs it when the
// caller is an engine callback).

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "script/binding/LuaRef.h"

#include <cstdint>

namespace hk
{
class BasePanel : public engine::Behaviour
{
public:
    // 1 shown, 0 hidden.
    std::int32_t m_state = 0;
    lua::LuaTable m_luaObj;
    engine::Ref<engine::GameObject> m_selfObj;
    engine::Ref<engine::Transform> m_selfTransform;
    lua::LuaFunction luaFuncOnShow;
    lua::LuaFunction luaFuncOnHide;
    lua::LuaFunction luaFuncUpdate;
    lua::LuaFunction luaFuncRegistEvent;
    lua::LuaFunction luaFuncUnRegistEvent;

    // Keeps the table and looks its five hooks up once; a missing one does nothing. A field
    // of that name that is not a function counts as missing.
    void LuaBind(const lua::LuaTable& luaObj);

    void Awake() override;
    void Start() override {}
    void Update() override;

    virtual void Show();
    virtual void RegistEvent();
    virtual void OnShow(engine::Transform* parent);
    virtual void Hide();
    virtual void OnHide();
    virtual void UnRegistEvent();

private:
    void SetSelfActive(bool active);
    // Calls a hook with the table first; a Lua error becomes LuaScriptException.
    template <class... A> void CallHook(const lua::LuaFunction& hook, const A&... args) const;
};
} // namespace hk
