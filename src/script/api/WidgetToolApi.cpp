/*
 * Exposes the UI helper classes to scripts and turns what a script passes as a callback into a
 * std::function. Each UGUITool operation that takes a callback gets two overloads, one for Lua
 * functions and one for callback objects, while callback fields accept either kind or nil through
 * CallbackOf. Three of the classes derive from Behaviour, so RegisterEngineApi has to run first.
 */
#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "res/PrefabBinder.h"
#include "script/api/Callbacks.h"
#include "script/api/MathValues.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"
#include "ui/AnimationEventTrigger.h"
#include "ui/EventListen.h"
#include "ui/GuideMaskBhv.h"
#include "ui/UGUITool.h"

#include <stdexcept>

namespace hk
{
namespace
{
using engine::GameObject;
using engine::Vector2;

// A callback variable as scripts assign it: a Lua function, a callback object, or nil.
template <class... A> std::function<void(A...)> CallbackOf(const lua::LuaValue& value)
{
    // Nil becomes an empty std::function, which is how a script clears a callback. Calling an
    // empty one throws, so code that fires the field has to test it.
    if (value.IsNil())
        return {};
    if (value.type() == LUA_TFUNCTION)
        return WrapLuaFunction<A...>(value.Function());
    lua_State* L = value.Ref().state();
    // The type test and the conversion both read a stack slot, so the value is pushed for them,
    // and Get runs only when the test has passed.
    value.Push(L);
    const bool callback = lua::Stack<std::function<void(A...)>>::Is(L, -1, false);
    std::function<void(A...)> fn = callback ? lua::Stack<std::function<void(A...)>>::Get(L, -1) : nullptr;
    // Popped before the throw, so a refused value is not left on the stack.
    lua_pop(L, 1);
    if (!callback)
        throw std::invalid_argument("expected a function, a callback or nil");
    return fn;
}

// Each UGUITool operation takes a Lua function or a callback object.
template <class W, class... A>
void AddTool(lua::Class<UGUITool>& cls, const char* name,
             W* (*op)(PrefabBinder*, const std::string&, std::function<void(A...)>))
{
    // op is captured by value, since both lambdas are called long after AddTool has returned.
    cls.Static(name, [op](PrefabBinder* binder, const std::string& item, const lua::LuaFunction& fn)
               { return op(binder, item, WrapLuaFunction<A...>(fn)); });
    cls.Static(name, [op](PrefabBinder* binder, const std::string& item, const std::function<void(A...)>& fn)
               { return op(binder, item, fn); });
}

// A callback field of the listener that scripts read and assign.
template <class... A>
void CallbackProperty(lua::Class<EventListen>& cls, const char* name, std::function<void(A...)> EventListen::*field)
{
    // The member pointer lets one pair of lambdas serve whichever field is named. The getter
    // returns a copy of the stored callback, so the field itself changes only by assignment.
    cls.Property(
        name, [field](EventListen& self) { return self.*field; },
        [field](EventListen& self, const lua::LuaValue& value) { self.*field = CallbackOf<A...>(value); });
}
} // namespace

void RegisterWidgetToolApi(lua::LuaState& state)
{
    // Held in a named object because AddTool adds its overloads through a reference to it.
    lua::Class<UGUITool> tool(state, "UGUITool");
    tool.Constructor<>().Static<&UGUITool::SetText>("SetText");
    AddTool(tool, "SetButton", &UGUITool::SetButton);
    AddTool(tool, "SetInputField", &UGUITool::SetInputField);
    AddTool(tool, "SetDropDown", &UGUITool::SetDropDown);
    AddTool(tool, "SetToggle", &UGUITool::SetToggle);
    AddTool(tool, "SetSlider", &UGUITool::SetSlider);

    lua::Class<EventListen> listen(state, "EventListen");
    listen.Base<engine::Behaviour>().Static<&EventListen::Get>("Get");
    CallbackProperty(listen, "click", &EventListen::click);
    CallbackProperty(listen, "down", &EventListen::down);
    CallbackProperty(listen, "up", &EventListen::up);
    CallbackProperty(listen, "move", &EventListen::move);
    CallbackProperty(listen, "exit", &EventListen::exit);

    // CallbackProperty accepts only fields of EventListen, so aniEvent spells out the same kind of
    // getter and setter for itself.
    lua::Class<AnimationEventTrigger>(state, "AnimationEventTrigger")
        .Base<engine::Behaviour>()
        .Method<&AnimationEventTrigger::AniMsgStr>("AniMsgStr")
        .Property(
            "aniEvent", [](AnimationEventTrigger& self) { return self.aniEvent; },
            [](AnimationEventTrigger& self, const lua::LuaValue& value)
            { self.aniEvent = CallbackOf<std::string>(value); });

    lua::Class<GuideMaskBhv>(state, "GuideMaskBhv")
        .Base<engine::Behaviour>()
        .Method("DoGuide", [](GuideMaskBhv& self) { self.DoGuide(); })
        .Method("DoGuide", [](GuideMaskBhv& self, GameObject* target) { self.DoGuide(target); })
        .Property(
            "target", [](GuideMaskBhv& self) { return self.target.Get(); },
            [](GuideMaskBhv& self, GameObject* target) { self.target = target; });
}
} // namespace hk
