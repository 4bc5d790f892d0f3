#pragma once
// The script-visible native API: one registration function per subsystem, and the list that
// registers them all into the script host's state when it is created.

namespace hk
{
namespace lua
{
class LuaState;
}

// The engine's own types under the module "Engine".
void RegisterEngineApi(lua::LuaState& state);
// Input, Touch, KeyCode and the pointer event data, in the module "Engine" (RegisterEngineApi calls it).
void RegisterInputApi(lua::LuaState& state);
// AppConst, GlobalObjs, Base, AppQuitDefend.
void RegisterAppApi(lua::LuaState& state);
// Util, LuaHelper, ByteBuffer, LuaBehaviour.
void RegisterScriptHostApi(lua::LuaState& state);
// DelayCallMgr.
void RegisterTimingApi(lua::LuaState& state);
// ResourceManager, PrefabBinder, Cache.
void RegisterResApi(lua::LuaState& state);
// The widgets, sprites, textures, atlases, materials, SpriteManager.
void RegisterWidgetApi(lua::LuaState& state);
// I18N, LanguageMgr, EventDispatcher, MyEventHandler.
void RegisterUiApi(lua::LuaState& state);
// PanelMgr, BasePanel.
void RegisterPanelApi(lua::LuaState& state);
// UGUITool, EventListen, AnimationEventTrigger, GuideMaskBhv.
void RegisterWidgetToolApi(lua::LuaState& state);
// PanelMgr's advertising entry points: SetAds, InitAds, ShowAds.
void RegisterPlatformApi(lua::LuaState& state);
// ClientNet, Hearthkit.NetworkManager.
void RegisterNetApi(lua::LuaState& state);
// ParticleManager: PlayParticle, ClearCache, instance and a constructor.
void RegisterFxApi(lua::LuaState& state);
// AStar.
void RegisterPathApi(lua::LuaState& state);

// Every table above, base classes first.
void RegisterScriptApi(lua::LuaState& state);
// Makes RegisterScriptApi the registrar of LuaManager; call before the manager is first used.
void InstallScriptApi();
} // namespace hk
