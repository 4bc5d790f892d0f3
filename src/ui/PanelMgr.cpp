/*
 * Creates, shows and hides panels by id, and offers scripts small helpers for input callbacks,
 * tweens, grey images, sound, labels and preferences. Init looks up the scene's camera, canvas and
 * layer roots and leaves them in GlobalObjs for other code. ShowPanel builds a panel the first
 * time an id is asked for and reuses it from m_panelMap later; hiding leaves the entry there. The
 * input helpers store their callbacks on the object's EventListen.
 */
#include "ui/PanelMgr.h"

#include "app/GlobalObjs.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/services/TweenService.h"
#include "engine/ui/Image.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "script/binding/LuaState.h"
#include "ui/EventListen.h"

namespace hk
{
namespace
{
engine::GameObject* FindRequired(const char* name)
{
    engine::GameObject* go = engine::GameObject::Find(name);
    if (!go)
        engine::Debug::LogError(std::string("PanelMgr.Init: the scene has no object named \"") + name + "\"");
    return go;
}

template <class C> C* RequiredComponent(const char* name, const char* kind)
{
    engine::GameObject* go = FindRequired(name);
    if (!go)
        return nullptr;
    // A missing object was already logged by FindRequired, so each failure yields one error line,
    // either for the object or for its component.
    C* component = go->GetComponent<C>();
    if (!component)
        engine::Debug::LogError(std::string("PanelMgr.Init: the scene object \"") + name + "\" has no " + kind);
    return component;
}

engine::Transform* LayerRoot(const char* name)
{
    engine::GameObject* go = FindRequired(name);
    return go ? go->transform() : nullptr;
}

bool OnAndroid()
{
    return engine::Application::platform() == engine::RuntimePlatform::Android;
}

std::string PanelName(const lua::LuaTable& luaObj)
{
    if (!luaObj)
        return {};
    // Read as a general value and checked by type, so a missing or non-string field gives an empty
    // name; the number 12 is not turned into "12".
    lua::LuaValue name = luaObj.Get<lua::LuaValue>("panelName");
    return name.type() == LUA_TSTRING ? name.String() : std::string();
}
} // namespace

PanelMgr& PanelMgr::instance()
{
    static PanelMgr mgr;
    return mgr;
}

// Needs the scene's objects to exist already. A failed look-up stores null and the rest still run,
// so one call reports everything that is missing.
void PanelMgr::Init()
{
    GlobalObjs::s_uicamera = RequiredComponent<engine::Camera>("UICamera", "camera");
    GlobalObjs::s_canvas = RequiredComponent<engine::Canvas>("Canvas", "canvas");
    GlobalObjs::s_topPanel = LayerRoot("TopPanel");
    GlobalObjs::s_windowPanel = LayerRoot("WindowPanel");
    GlobalObjs::s_gamePanel = LayerRoot("GamePanel");
    GlobalObjs::s_bgPanel = LayerRoot("BgPanel");
}

// Gives null both for an unknown id and for an entry whose reference no longer yields a panel, so
// ShowPanel treats the two alike and builds a new one.
BasePanel* PanelMgr::GetPanelById(std::int32_t panelId) const
{
    auto it = m_panelMap.find(panelId);
    return it == m_panelMap.end() ? nullptr : it->second.Get();
}

// `add` chooses which panel class is attached, while the object, its layout and the map entry are
// handled here the same way for each.
BasePanel* PanelMgr::CreatePanel(std::int32_t panelId, std::string name, engine::Transform* parent,
                                 BasePanel* (*add)(engine::GameObject*))
{
    engine::GameObject* go =
        parent ? engine::GameObject::Create(std::move(name), parent) : engine::GameObject::Create(std::move(name));
    auto* rect = go->AddComponent<engine::RectTransform>();
    // Anchors at the parent's opposite corners with zero offsets make the panel fill its parent
    // and follow its size.
    rect->SetAnchorMin({0.0f, 0.0f});
    rect->SetAnchorMax({1.0f, 1.0f});
    rect->SetOffsetMin({0.0f, 0.0f});
    rect->SetOffsetMax({0.0f, 0.0f});
    BasePanel* panel = add(go);
    // Assignment rather than insertion, so an entry left by a panel that is gone is replaced.
    m_panelMap[panelId] = panel;
    return panel;
}

// `luaObj` and `parent` matter only when the panel is created; for an existing one they are
// ignored and the first table stays bound.
BasePanel* PanelMgr::ShowPanel(std::int32_t panelId, const lua::LuaTable& luaObj, engine::Transform* parent)
{
    BasePanel* panel = GetPanelById(panelId);
    if (!panel)
    {
        panel = CreatePanel(panelId, PanelName(luaObj), parent,
                            [](engine::GameObject* go) { return go->AddComponent<BasePanel>(); });
        // Must come before Show, which calls the hooks looked up here. The panel is in the map by
        // then, so a hook can find it by its id, and one that raises leaves it there for a later
        // call.
        panel->LuaBind(luaObj);
    }
    panel->Show();
    return panel;
}

void PanelMgr::HidePanel(std::int32_t panelId)
{
    if (BasePanel* panel = GetPanelById(panelId))
        panel->Hide();
}

void PanelMgr::HideAllPanels()
{
    for (auto& [id, panel] : m_panelMap)
        if (BasePanel* p = panel.Get())
            p->Hide();
}

// An object has one callback of each kind: a second call replaces the first, an empty function
// switches it off, and the other kinds are untouched. A null object is ignored. The four helpers
// below work the same way.
void PanelMgr::AddClick(engine::GameObject* obj, std::function<void()> func)
{
    if (EventListen* listen = EventListen::Get(obj))
        listen->click = std::move(func);
}

void PanelMgr::AddClickDown(engine::GameObject* obj, std::function<void(engine::Vector2)> func)
{
    if (EventListen* listen = EventListen::Get(obj))
        listen->down = std::move(func);
}

void PanelMgr::AddClickUp(engine::GameObject* obj, std::function<void(engine::Vector2)> func)
{
    if (EventListen* listen = EventListen::Get(obj))
        listen->up = std::move(func);
}

void PanelMgr::AddClickMove(engine::GameObject* obj, std::function<void(engine::Vector2)> func)
{
    if (EventListen* listen = EventListen::Get(obj))
        listen->move = std::move(func);
}

void PanelMgr::AddClickExit(engine::GameObject* obj, std::function<void(engine::Vector2)> func)
{
    if (EventListen* listen = EventListen::Get(obj))
        listen->exit = std::move(func);
}

void PanelMgr::AddSliderMove(engine::Slider* slider, std::function<void(float)> func)
{
    if (!slider)
        return;
    // Clears all listeners added in code, including those set elsewhere, so calling this twice
    // does not make one move of the slider report twice.
    slider->onValueChanged.RemoveAllListeners();
    slider->onValueChanged.AddListener(std::move(func));
}

void PanelMgr::AddAniEvent(engine::GameObject*, const std::function<void(std::string)>&) {}

void PanelMgr::Tween(float time, std::function<void(float)> Vfunc, std::function<void()> Cfunc)
{
    // The end values are fixed at 0 and 1, so `Vfunc` has to scale them itself: to go from 20 to
    // 60 it computes 20 + 40 * v, which is 40 at v = 0.5.
    engine::TweenService::To(0.0f, 1.0f, time, std::move(Vfunc), std::move(Cfunc));
}

void PanelMgr::SetGray(engine::GameObject* obj, bool isGray)
{
    // One material serves all grey images. It is made on the first call, even when that call has
    // no object.
    if (!grayMat)
        grayMat = std::make_shared<engine::Material>(GRAY_SHADER, "Gray");
    if (!obj)
        return;
    // Covers the images found in the object's hierarchy. Switching grey off clears the material;
    // it does not bring back one the image had before.
    for (engine::Image* image : obj->GetComponentsInChildren<engine::Image>())
        image->material = isGray ? grayMat : nullptr;
}

void PanelMgr::PlayVibrate()
{
    engine::Application::Vibrate();
}

void PanelMgr::PlaySound(engine::GameObject* obj)
{
    // A null object and an object without the component take the same path; the log shows "(none)"
    // for the former.
    engine::AudioSource* source = obj ? obj->GetComponent<engine::AudioSource>() : nullptr;
    if (!source)
    {
        engine::Debug::LogWarning("PanelMgr.PlaySound: " + (obj ? obj->name() : std::string("(none)")) +
                                  " has no sound source");
        return;
    }
    source->Play();
}

void PanelMgr::setTMPText(engine::GameObject* obj, const std::string& str)
{
    engine::RichText* label = obj ? obj->GetComponent<engine::RichText>() : nullptr;
    if (!label)
    {
        engine::Debug::LogError("PanelMgr.setTMPText: " + (obj ? obj->name() : std::string("(none)")) +
                                " has no rich-text label");
        return;
    }
    label->text = str;
}

bool PanelMgr::HasKey(const std::string& key)
{
    // This and the two calls below reach the store on Android only. Elsewhere HasKey is false,
    // SetString keeps nothing and GetString gives the empty text. LanguageMgr uses PlayerPrefs
    // directly and is not bound by this.
    return OnAndroid() && engine::PlayerPrefs::HasKey(key);
}

void PanelMgr::SetString(const std::string& key, const std::string& value)
{
    if (OnAndroid())
        engine::PlayerPrefs::SetString(key, value);
}

std::string PanelMgr::GetString(const std::string& key)
{
    return OnAndroid() ? engine::PlayerPrefs::GetString(key, "") : std::string();
}
} // namespace hk
