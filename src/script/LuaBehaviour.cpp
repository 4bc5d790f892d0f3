/*
 * Forwards life-cycle events and clicks to Lua by joining the scene object's name and a function
 * name, and keeps an archive and click handlers for the object. OnInit supplies the archive that
 * LoadAsset reads from; OnDestroy unloads it and drops the handlers.
 */
#include "script/LuaBehaviour.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "script/LuaCall.h"
#include "script/Util.h"

namespace hk
{
std::string LuaBehaviour::ObjectName() const
{
    return gameObject()->name();
}

// An object named "Shop" calls "Shop.Awake". A missing function is only logged, but an error
// inside it throws out of this method.
void LuaBehaviour::Awake()
{
    const lua::LuaValue args[] = {LuaCall::Value(gameObject())};
    LuaCall::CallFunc(ObjectName() + ".Awake", args);
}

void LuaBehaviour::Start()
{
    LuaCall::CallFunc(ObjectName() + ".Start");
}

void LuaBehaviour::OnClick()
{
    LuaCall::CallFunc(ObjectName() + ".OnClick");
}

// Calls the same Lua function as OnClick, with the clicked object as its argument.
void LuaBehaviour::OnClickEvent(engine::GameObject* go)
{
    const lua::LuaValue args[] = {LuaCall::Value(go)};
    LuaCall::CallFunc(ObjectName() + ".OnClick", args);
}

void LuaBehaviour::OnInit(engine::AssetBundle* archive, const std::string& text)
{
    bundle = archive;
    data = text;
    engine::Debug::Log("OnInit---->>>" + ObjectName() + " text:>" + text);
}

engine::GameObject* LuaBehaviour::LoadAsset(const std::string& name)
{
    engine::AssetBundle* archive = bundle.Get();
    if (!archive)
        return nullptr;
    std::shared_ptr<engine::TemplateAsset> prefab = archive->LoadAsset<engine::TemplateAsset>(name);
    return prefab ? prefab->gameObject() : nullptr;
}

void LuaBehaviour::RemoveClick(engine::GameObject* go)
{
    if (go)
        buttons.erase(go->name());
}

void LuaBehaviour::ClearClick()
{
    buttons.clear();
}

void LuaBehaviour::OnDestroy()
{
    // The reference is tested first, as OnInit may not have run or may have been given no archive.
    if (engine::AssetBundle* archive = bundle.Get())
        archive->Unload(true);
    bundle = nullptr;
    ClearClick();
    // Comes after the archive and handlers are let go, so this object no longer holds on to them
    // when memory is cleared.
    Util::ClearMemory();
    engine::Debug::Log("~" + ObjectName() + " was destroy!");
}
} // namespace hk
