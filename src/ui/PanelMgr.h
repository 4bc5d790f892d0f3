#pragma once
// The panel manager: every screen is a panel under one of the four layer roots, created the
// first time its id is shown and cached under the id from then on. Also the small interface
// services that scripts call on widgets: slider callbacks, value tweens, greying out,
// vibration, sound, rich-text labels and the preference access of Android builds.
//
// Main thread only.

#include "engine/assets/Material.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "script/binding/LuaRef.h"
#include "ui/BasePanel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace hk
{
namespace engine
{
class Slider;
}

class PanelMgr
{
public:
    static constexpr const char* GRAY_SHADER = "UI/Gray";

    static PanelMgr& instance();
    // Scripts may make a manager of their own (it keeps its own panels); the start-up uses `instance`.
    PanelMgr() = default;

    // Fills GlobalObjs from the scene objects "UICamera", "Canvas", "TopPanel", "WindowPanel",
    // "GamePanel" and "BgPanel". A missing object (or one without its camera or canvas) is one
    // error line naming it; the others are still taken.
    void Init();

    // The cached panel of `panelId` whose object still lives, or null.
    BasePanel* GetPanelById(std::int32_t panelId) const;
    // Creates the panel on first use (an object named by the table's "panelName" under
    // `parent`, filling it, bound to `luaObj`), then shows it. A cached panel is shown where it
    // is; `luaObj` and `parent` are then ignored. A panel whose object was destroyed elsewhere
    // counts as absent and is replaced.
    BasePanel* ShowPanel(std::int32_t panelId, const lua::LuaTable& luaObj, engine::Transform* parent);
    // The same for a native panel class T: the object is named T::CLASS_NAME and no table is
    // bound. Null when the id's cached panel is of another class.
    template <class T> T* ShowPanel(std::int32_t panelId, engine::Transform* parent);
    // Nothing when the id has no live panel.
    void HidePanel(std::int32_t panelId);
    // Every cached panel, in id order.
    void HideAllPanels();

    // Pointer callbacks through the object's EventListen (added when it has none): each sets
    // that kind's callback, replacing the earlier one. The four position forms get the
    // pointer's screen position.
    void AddClick(engine::GameObject* obj, std::function<void()> func);
    void AddClickDown(engine::GameObject* obj, std::function<void(engine::Vector2)> func);
    void AddClickUp(engine::GameObject* obj, std::function<void(engine::Vector2)> func);
    void AddClickMove(engine::GameObject* obj, std::function<void(engine::Vector2)> func);
    void AddClickExit(engine::GameObject* obj, std::function<void(engine::Vector2)> func);
    // Removes every listener the slider's value-changed event got at run time, then adds `func`.
    void AddSliderMove(engine::Slider* slider, std::function<void(float)> func);
    // Does nothing: animation events reach scripts through AnimationEventTrigger.aniEvent.
    void AddAniEvent(engine::GameObject* obj, const std::function<void(std::string)>& func);
    // A float from 0 to 1 over `time` seconds of game time, linear: Vfunc with each value, then
    // Cfunc. Each call is an independent tween.
    void Tween(float time, std::function<void(float)> Vfunc, std::function<void()> Cfunc);
    // Every active image in `obj` and its descendants draws with the grey material (created
    // once, from the shader "UI/Gray"), or with the default material again.
    void SetGray(engine::GameObject* obj, bool isGray);
    void PlayVibrate();
    void PlaySound(engine::GameObject* obj);
    void setTMPText(engine::GameObject* obj, const std::string& str);
    // The preferences store on Android; elsewhere false, nothing and the empty text.
    bool HasKey(const std::string& key);
    void SetString(const std::string& key, const std::string& value);
    std::string GetString(const std::string& key);
    // The advertising bridge: the test behaviour of the scene object "AdsManager", looked up at
    // each call. Without it, or for data of fewer than three parts, one warning naming what is
    // missing, and nothing is set or sent.
    // `data` is "PT_APPID_ADSID": split at every "_", empty parts kept, further parts ignored.
    void SetAds(const std::string& data);
    void InitAds();
    // Keeps `callBack` for the rewards, then asks for an advertisement.
    void ShowAds(std::function<void()> callBack);

    std::map<std::int32_t, engine::Ref<BasePanel>> m_panelMap;
    std::shared_ptr<engine::Material> grayMat;

private:
    // A new object `name` under `parent` filling it, holding `add`'s panel, cached under the id.
    BasePanel* CreatePanel(std::int32_t panelId, std::string name, engine::Transform* parent,
                           BasePanel* (*add)(engine::GameObject*));
};

template <class T> T* PanelMgr::ShowPanel(std::int32_t panelId, engine::Transform* parent)
{
    static_assert(std::is_base_of_v<BasePanel, T>, "a panel derives from BasePanel");
    BasePanel* panel = GetPanelById(panelId);
    if (!panel)
        panel = CreatePanel(panelId, T::CLASS_NAME, parent,
                            [](engine::GameObject* go) -> BasePanel* { return go->AddComponent<T>(); });
    panel->Show();
    return dynamic_cast<T*>(panel);
}
} // namespace hk
