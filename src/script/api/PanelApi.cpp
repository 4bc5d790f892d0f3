/*
 * Opens the panel manager and its panels to Lua, mostly by turning script callbacks into native
 * ones. Most hooks are registered twice under one name: one overload takes a Lua function and
 * wraps it with WrapLuaFunction, the other takes a std::function made from a callback object and
 * passes it on as it is. Both end in the same PanelMgr method, so the manager never deals with Lua
 * functions in these hooks. RegisterPlatformApi adds the advertising methods to the same class
 * name.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Slider.h"
#include "script/api/Callbacks.h"
#include "script/api/MathValues.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"
#include "ui/BasePanel.h"
#include "ui/PanelMgr.h"

namespace hk
{
// The template arguments of WrapLuaFunction state what the script function receives, and must
// agree with the std::function of the overload beside it: nothing for AddClick, a Vector2 for
// AddClickDown, Up, Move and Exit, a float for AddSliderMove. Tween takes two callbacks, the first
// called with a float and the second without arguments. AddAniEvent passes a string and has only
// the Lua function form. Vector arguments need the conversions of MathValues.h. The cast on
// ShowPanel picks the overload that takes a Lua table, since the bare name would be ambiguous.
void RegisterPanelApi(lua::LuaState& state)
{
    // Callbacks are Lua functions or callback objects (Engine.Action_float ...); nil is none.
    lua::Class<PanelMgr>(state, "PanelMgr")
        .Constructor<>()
        .StaticProperty("instance", [] { return &PanelMgr::instance(); })
        .Method<&PanelMgr::Init>("Init")
        .Method<&PanelMgr::GetPanelById>("GetPanelById")
        .Method<static_cast<BasePanel* (PanelMgr::*)(std::int32_t, const lua::LuaTable&, engine::Transform*)>(
            &PanelMgr::ShowPanel)>("ShowPanel")
        .Method<&PanelMgr::HidePanel>("HidePanel")
        .Method<&PanelMgr::HideAllPanels>("HideAllPanels")
        .Method("AddClick", [](PanelMgr& self, engine::GameObject* obj, const lua::LuaFunction& func)
                { self.AddClick(obj, WrapLuaFunction<>(func)); })
        .Method("AddClick", [](PanelMgr& self, engine::GameObject* obj, const std::function<void()>& func)
                { self.AddClick(obj, func); })
        .Method("AddClickDown", [](PanelMgr& self, engine::GameObject* obj, const lua::LuaFunction& func)
                { self.AddClickDown(obj, WrapLuaFunction<engine::Vector2>(func)); })
        .Method("AddClickDown", [](PanelMgr& self, engine::GameObject* obj,
                                   const std::function<void(engine::Vector2)>& func) { self.AddClickDown(obj, func); })
        .Method("AddClickUp", [](PanelMgr& self, engine::GameObject* obj, const lua::LuaFunction& func)
                { self.AddClickUp(obj, WrapLuaFunction<engine::Vector2>(func)); })
        .Method("AddClickUp", [](PanelMgr& self, engine::GameObject* obj,
                                 const std::function<void(engine::Vector2)>& func) { self.AddClickUp(obj, func); })
        .Method("AddClickMove", [](PanelMgr& self, engine::GameObject* obj, const lua::LuaFunction& func)
                { self.AddClickMove(obj, WrapLuaFunction<engine::Vector2>(func)); })
        .Method("AddClickMove", [](PanelMgr& self, engine::GameObject* obj,
                                   const std::function<void(engine::Vector2)>& func) { self.AddClickMove(obj, func); })
        .Method("AddClickExit", [](PanelMgr& self, engine::GameObject* obj, const lua::LuaFunction& func)
                { self.AddClickExit(obj, WrapLuaFunction<engine::Vector2>(func)); })
        .Method("AddClickExit", [](PanelMgr& self, engine::GameObject* obj,
                                   const std::function<void(engine::Vector2)>& func) { self.AddClickExit(obj, func); })
        .Method("AddSliderMove", [](PanelMgr& self, engine::Slider* slider, const lua::LuaFunction& func)
                { self.AddSliderMove(slider, WrapLuaFunction<float>(func)); })
        .Method("AddSliderMove", [](PanelMgr& self, engine::Slider* slider, const std::function<void(float)>& func)
                { self.AddSliderMove(slider, func); })
        .Method("AddAniEvent", [](PanelMgr& self, engine::GameObject* obj, const lua::LuaFunction& func)
                { self.AddAniEvent(obj, WrapLuaFunction<std::string>(func)); })
        .Method("Tween", [](PanelMgr& self, float time, const lua::LuaFunction& vfunc, const lua::LuaFunction& cfunc)
                { self.Tween(time, WrapLuaFunction<float>(vfunc), WrapLuaFunction<>(cfunc)); })
        .Method("Tween", [](PanelMgr& self, float time, const std::function<void(float)>& vfunc,
                            const std::function<void()>& cfunc) { self.Tween(time, vfunc, cfunc); })
        .Method<&PanelMgr::SetGray>("SetGray")
        .Method<&PanelMgr::PlayVibrate>("PlayVibrate")
        .Method<&PanelMgr::PlaySound>("PlaySound")
        .Method<&PanelMgr::setTMPText>("setTMPText")
        .Method<&PanelMgr::HasKey>("HasKey")
        .Method<&PanelMgr::SetString>("SetString")
        .Method<&PanelMgr::GetString>("GetString");

    // Behaviour as base lets scripts use its members on a panel. Show and Hide go through lambdas
    // that call them without arguments, so the C++ compiler settles which call is meant and
    // scripts pass nothing but the panel.
    lua::Class<BasePanel>(state, "BasePanel")
        .Base<engine::Behaviour>()
        .Method<&BasePanel::LuaBind>("LuaBind")
        .Method("Show", [](BasePanel& self) { self.Show(); })
        .Method("Hide", [](BasePanel& self) { self.Hide(); });
}
} // namespace hk
