#include "script/api/Callbacks.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"
#include "ui/PanelMgr.h"

namespace hk
{
void RegisterPlatformApi(lua::LuaState& state)
{
    // The advertising bridge's entry points on the panel manager. The reward callback is a Lua
    // function or a callback object (Engine.Action); nil is none.
    lua::Class<PanelMgr>(state, "PanelMgr")
        .Method<&PanelMgr::SetAds>("SetAds")
        .Method<&PanelMgr::InitAds>("InitAds")
        .Method("ShowAds",
                [](PanelMgr& self, const lua::LuaFunction& callBack) { self.ShowAds(WrapLuaFunction<>(callBack)); })
        .Method("ShowAds", [](PanelMgr& self, const std::function<void()>& callBack) { self.ShowAds(callBack); });
}
} // namespace hk
