/*
 * Exposes the engine's objects, time, application, screen, preferences and device events to Lua
 * scripts under the global table Engine. RegisterEngineApi is the way in and runs the other
 * Register functions in turn on one Lua state. Native classes are bound by chained registrations
 * whose lambdas adapt optional arguments, enums and overloads to the native calls, while Vector2
 * and Vector3 are built by an embedded Lua chunk. Control also runs the other way: log and device
 * handlers wrap a Lua function in a native closure that logs its errors instead of passing them to
 * the native caller.
 */
#include "engine/assets/AssetBundle.h"
#include "engine/core/Application.h"
#include "engine/core/DeviceEvents.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/services/PlayerPrefs.h"
#include "engine/ui/Canvas.h"
#include "script/ComponentByName.h"
#include "script/api/Callbacks.h"
#include "script/api/MathValues.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

#include <cstring>

namespace hk
{
namespace
{
using namespace engine;
// Serves both as the module name of the class registrations and as the global that RegisterVectors
// reads, so the two must agree. RegisterFunctionType and the metatable names in VECTOR_SOURCE
// spell the same word out themselves and do not follow a change here.
constexpr const char* MODULE = "Engine";

// The platform identifiers, as the numbers Application.platform answers.
struct RuntimePlatformNames
{
};

// Vector2 and Vector3 are Lua tables; their classes and metatables are Lua code.
const char* const VECTOR_SOURCE = R"lua(
local Engine, format, setmetatable, type = ..., string.format, setmetatable, type

local function number(v) return type(v) == "number" and v or 0 end

local Vector2 = Engine.Vector2 or {}
Engine.Vector2 = Vector2
local mt2 = debug.getregistry()["Engine.Vector2"]
mt2.__index = Vector2
mt2.__tostring = function(v) return format("(%.2f, %.2f)", v.x, v.y) end
mt2.__eq = function(a, b) return a.x == b.x and a.y == b.y end
mt2.__add = function(a, b) return Vector2.New(a.x + b.x, a.y + b.y) end
mt2.__sub = function(a, b) return Vector2.New(a.x - b.x, a.y - b.y) end
function Vector2.New(x, y) return setmetatable({ x = number(x), y = number(y) }, mt2) end

local Vector3 = Engine.Vector3 or {}
Engine.Vector3 = Vector3
local mt3 = debug.getregistry()["Engine.Vector3"]
mt3.__index = Vector3
mt3.__tostring = function(v) return format("(%.2f, %.2f, %.2f)", v.x, v.y, v.z) end
mt3.__eq = function(a, b) return a.x == b.x and a.y == b.y and a.z == b.z end
mt3.__add = function(a, b) return Vector3.New(a.x + b.x, a.y + b.y, a.z + b.z) end
mt3.__sub = function(a, b) return Vector3.New(a.x - b.x, a.y - b.y, a.z - b.z) end
function Vector3.New(x, y, z) return setmetatable({ x = number(x), y = number(y), z = number(z) }, mt3) end
)lua";

// Creates the two metatables in the registry, then runs VECTOR_SOURCE with the Engine table as its
// argument to fill them. In the chunk, New turns anything that is not of type number into 0, so
// Vector2.New(1) prints as (1.00, 0.00) and a numeric string also counts as 0. Adding and
// subtracting go through New and leave their operands unchanged: (1, 2) + (3, 4) is a new (4, 6).
void RegisterVectors(lua::LuaState& state)
{
    lua_State* L = state.L();
    // An existing metatable of that name is kept, not replaced. The chunk finds both through
    // debug.getregistry() under literal names, so these constants must equal "Engine.Vector2" and
    // "Engine.Vector3", and the debug library must be open.
    luaL_newmetatable(L, lua::detail::VECTOR2_METATABLE);
    luaL_newmetatable(L, lua::detail::VECTOR3_METATABLE);
    // luaL_newmetatable leaves its table on the stack whether or not it was new, hence two values
    // to drop; the registry keeps them alive.
    lua_pop(L, 2);
    // The table must exist by now, because the chunk's first statements index it and would raise
    // an error on nil.
    lua_getglobal(L, MODULE);
    const lua::LuaTable module = lua::LuaTable::FromStack(L, -1);
    lua_pop(L, 1);
    // Loading only compiles the chunk and leaves either the function or an error message on top of
    // the stack. The "=" makes Lua show the rest of the name as it is in error messages.
    if (luaL_loadbuffer(L, VECTOR_SOURCE, std::strlen(VECTOR_SOURCE), "=[Engine.Vector]") != 0)
        throw lua::LuaException(lua::detail::ErrorText(L, -1));
    const lua::LuaFunction chunk = lua::LuaFunction::FromStack(L, -1);
    lua_pop(L, 1);
    // The classes and metamethods come into being only here; the module arrives in the chunk as
    // "...".
    chunk.Call<void>(module);
}

// Binds the scene object hierarchy, with each base class registered ahead of the classes that name
// it in Base. Type names are passed as text to AddComponent and GetComponent, since a script
// cannot supply a C++ template argument.
void RegisterObjects(lua::LuaState& state)
{
    // Instantiate has two overloads: the original alone, or the original with a parent. In the
    // second, a missing third argument means false, so the world placement is not kept. Destroy
    // without a delay passes 0.
    lua::Class<Object>(state, "Object", MODULE)
        .Property(
            "name", [](Object& o) { return o.name(); }, [](Object& o, std::string n) { o.SetName(std::move(n)); })
        .Method<&Object::GetInstanceID>("GetInstanceID")
        .Static("Destroy", [](Object* o, std::optional<float> delay) { Object::Destroy(o, delay.value_or(0.0f)); })
        .Static("DestroyImmediate", [](Object* o) { Object::DestroyImmediate(o); })
        .Static("Instantiate", [](const GameObject& original) -> GameObject* { return Object::Instantiate(original); })
        .Static("Instantiate",
                [](const GameObject& original, Transform* parent, std::optional<bool> worldStays) -> GameObject*
                { return Object::Instantiate(original, parent, worldStays.value_or(false)); });

    // New falls back to "New Game Object" only when the name is left out; an empty text that is
    // passed in stays empty.
    lua::Class<GameObject>(state, "GameObject", MODULE)
        .Base<Object>()
        .Static("New",
                [](std::optional<std::string> name) { return GameObject::Create(name.value_or("New Game Object")); })
        .Static("Find", [](const std::string& name) { return GameObject::Find(name); })
        .Method<&GameObject::SetActive>("SetActive")
        .Property<&GameObject::activeSelf>("activeSelf")
        .Property<&GameObject::activeInHierarchy>("activeInHierarchy")
        .Property<&GameObject::transform>("transform")
        .Method("AddComponent", [](GameObject& go, const std::string& type) { return AddComponentByName(go, type); })
        .Method("GetComponent", [](GameObject& go, const std::string& type) { return GetComponentByName(go, type); });

    // GetComponent searches the object that owns this component, so it finds siblings of the
    // component. It dereferences gameObject(), so the component must have an owner.
    lua::Class<Component>(state, "Component", MODULE)
        .Base<Object>()
        .Property<&Component::gameObject>("gameObject")
        .Property<&Component::transform>("transform")
        .Method("GetComponent",
                [](Component& c, const std::string& type) { return GetComponentByName(*c.gameObject(), type); });

    // Vectors are handed out by value as Lua tables: changing t.position.x alters only the table,
    // and the whole vector has to be assigned back to move the object. GetChild answers null for a
    // negative index before the cast, because -1 as std::size_t would become the largest possible
    // index. The one-argument SetParent and the parent setter both leave worldPositionStays to the
    // native default.
    lua::Class<Transform>(state, "Transform", MODULE)
        .Base<Component>()
        .Property(
            "parent", [](Transform& t) { return t.parent(); }, [](Transform& t, Transform* p) { t.SetParent(p); })
        .Method("SetParent", [](Transform& t, Transform* p) { t.SetParent(p); })
        .Method("SetParent",
                [](Transform& t, Transform* p, bool worldPositionStays) { t.SetParent(p, worldPositionStays); })
        .Method("Find", [](Transform& t, const std::string& path) { return t.Find(path); })
        .Property<&Transform::childCount>("childCount")
        .Method("GetChild", [](Transform& t, int index)
                { return index < 0 ? nullptr : t.GetChild(static_cast<std::size_t>(index)); })
        .Property<&Transform::root>("root")
        .Method<&Transform::GetSiblingIndex>("GetSiblingIndex")
        .Method<&Transform::SetSiblingIndex>("SetSiblingIndex")
        .Method<&Transform::SetAsFirstSibling>("SetAsFirstSibling")
        .Method<&Transform::SetAsLastSibling>("SetAsLastSibling")
        .Property(
            "position", [](Transform& t) { return t.position(); }, [](Transform& t, Vector3 v) { t.SetPosition(v); })
        .Property(
            "localPosition", [](Transform& t) { return t.localPosition(); },
            [](Transform& t, Vector3 v) { t.SetLocalPosition(v); })
        .Property(
            "localScale", [](Transform& t) { return t.localScale(); },
            [](Transform& t, Vector3 v) { t.SetLocalScale(v); })
        .Property(
            "eulerAngles", [](Transform& t) { return t.eulerAngles(); },
            [](Transform& t, Vector3 v) { t.SetEulerAngles(v); })
        .Property(
            "localEulerAngles", [](Transform& t) { return t.localEulerAngles(); },
            [](Transform& t, Vector3 v) { t.SetLocalEulerAngles(v); });

    // Adds the layout properties to those of Transform. They are Vector2 values under the same
    // write-back rule: read the vector, change it, assign it.
    lua::Class<RectTransform>(state, "RectTransform", MODULE)
        .Base<Transform>()
        .Property(
            "anchoredPosition", [](RectTransform& t) { return t.anchoredPosition(); },
            [](RectTransform& t, Vector2 v) { t.SetAnchoredPosition(v); })
        .Property(
            "sizeDelta", [](RectTransform& t) { return t.sizeDelta(); },
            [](RectTransform& t, Vector2 v) { t.SetSizeDelta(v); })
        .Property(
            "anchorMin", [](RectTransform& t) { return t.anchorMin(); },
            [](RectTransform& t, Vector2 v) { t.SetAnchorMin(v); })
        .Property(
            "anchorMax", [](RectTransform& t) { return t.anchorMax(); },
            [](RectTransform& t, Vector2 v) { t.SetAnchorMax(v); })
        .Property(
            "pivot", [](RectTransform& t) { return t.pivot(); }, [](RectTransform& t, Vector2 v) { t.SetPivot(v); });

    lua::Class<Behaviour>(state, "Behaviour", MODULE)
        .Base<Component>()
        .Property(
            "enabled", [](Behaviour& b) { return b.enabled(); }, [](Behaviour& b, bool on) { b.SetEnabled(on); })
        .Property<&Behaviour::isActiveAndEnabled>("isActiveAndEnabled");
    // Properties marked lua::rw can be assigned by scripts; pixelWidth and pixelHeight lack the
    // mark.
    lua::Class<Camera>(state, "Camera", MODULE)
        .Base<Behaviour>()
        .Property<&Camera::orthographic>("orthographic", lua::rw)
        .Property<&Camera::orthographicSize>("orthographicSize", lua::rw)
        .Property<&Camera::fieldOfView>("fieldOfView", lua::rw)
        .Property<&Camera::nearClipPlane>("nearClipPlane", lua::rw)
        .Property<&Camera::farClipPlane>("farClipPlane", lua::rw)
        .Property<&Camera::depth>("depth", lua::rw)
        .Property<&Camera::cullingMask>("cullingMask", lua::rw)
        .Property<&Camera::clearFlags>("clearFlags", lua::rw)
        .Property<&Camera::pixelWidth>("pixelWidth")
        .Property<&Camera::pixelHeight>("pixelHeight")
        .Method<&Camera::Render>("Render");
    // Has no members of its own here; scripts use a canvas through what Behaviour and its bases
    // offer.
    lua::Class<Canvas>(state, "Canvas", MODULE).Base<Behaviour>();
    lua::Class<AssetBundle>(state, "AssetBundle", MODULE)
        .Base<Object>()
        .Method<&AssetBundle::Unload>("Unload")
        .Method("Contains", [](AssetBundle& b, const std::string& name) { return b.Contains(name); });
}

// Binds what belongs to no scene object, as static members. A property given a second function or
// a setter is writable; the others only read.
void RegisterEnvironment(lua::LuaState& state)
{
    // Of the clock values, only fixedDeltaTime and timeScale have setters.
    lua::Class<Time>(state, "Time", MODULE)
        .StaticProperty<&Time::deltaTime>("deltaTime")
        .StaticProperty<&Time::unscaledDeltaTime>("unscaledDeltaTime")
        .StaticProperty<&Time::time>("time")
        .StaticProperty<&Time::unscaledTime>("unscaledTime")
        .StaticProperty<&Time::fixedTime>("fixedTime")
        .StaticProperty<&Time::realtimeSinceStartup>("realtimeSinceStartup")
        .StaticProperty<&Time::frameCount>("frameCount")
        .StaticProperty<&Time::fixedDeltaTime, &Time::SetFixedDeltaTime>("fixedDeltaTime")
        .StaticProperty<&Time::timeScale, &Time::SetTimeScale>("timeScale");

    // The numbers are taken from the native enum, so scripts should compare with these constants
    // rather than with literals.
    lua::Class<RuntimePlatformNames>(state, "RuntimePlatform", MODULE)
        .Constant("LinuxPlayer", static_cast<int>(RuntimePlatform::LinuxPlayer))
        .Constant("WindowsPlayer", static_cast<int>(RuntimePlatform::WindowsPlayer))
        .Constant("OSXPlayer", static_cast<int>(RuntimePlatform::OSXPlayer))
        .Constant("Android", static_cast<int>(RuntimePlatform::Android))
        .Constant("IPhonePlayer", static_cast<int>(RuntimePlatform::IPhonePlayer))
        .Constant("Editor", static_cast<int>(RuntimePlatform::Editor));

    lua::Class<Application>(state, "Application", MODULE)
        .StaticProperty("platform", [] { return static_cast<int>(Application::platform()); })
        .StaticProperty<&Application::dataPath>("dataPath")
        .StaticProperty<&Application::streamingAssetsPath>("streamingAssetsPath")
        .StaticProperty<&Application::persistentDataPath>("persistentDataPath")
        .StaticProperty<&Application::isEditor>("isEditor")
        .StaticProperty<&Application::targetFrameRate, &Application::SetTargetFrameRate>("targetFrameRate")
        .StaticProperty<&Application::runInBackground, &Application::SetRunInBackground>("runInBackground")
        .Static<&Application::Quit>("Quit")
        .Static<&Application::OpenURL>("OpenURL")
        // fn(condition, stackTrace, type) for every entry of the engine log; the handle removes it.
        .Static("AddLogCallback",
                [](const lua::LuaFunction& fn)
                {
                    // The closure captures fn by copy, so the Lua function stays referenced after
                    // this call returns. The handle goes back to the script, which needs it for
                    // RemoveLogCallback.
                    return Debug::AddLogMessageReceived(
                        [fn](const std::string& condition, const std::string& stackTrace, LogType type)
                        {
                            // What the handler logs itself, its errors included, would reach it
                            // again without end: those entries pass it by.
                            static bool s_inHandler = false;
                            // The flag is one static for all handlers added here. If handlers A
                            // and B are present and A logs something, neither gets that entry; A's
                            // original entry still reaches B, as the flag is down again once A
                            // returns.
                            if (s_inHandler)
                                return;
                            s_inHandler = true;
                            // An error must not leave through the logging call that triggered the
                            // handler, and it would also skip the reset of the flag below,
                            // silencing every handler from then on.
                            try
                            {
                                fn.Call<void>(condition, stackTrace, static_cast<int>(type));
                            }
                            catch (const std::exception& e)
                            {
                                // Logged while the flag is still up. With the reset moved above
                                // this line, a handler that fails every time would be called again
                                // for its own failure, without end.
                                Debug::LogError(std::string("log callback failed: ") + e.what());
                            }
                            s_inHandler = false;
                        });
                })
        .Static<&Debug::RemoveLogMessageReceived>("RemoveLogCallback");

    lua::Class<Screen>(state, "Screen", MODULE)
        .StaticProperty<&Screen::width>("width")
        .StaticProperty<&Screen::height>("height")
        .StaticProperty<&Screen::sleepTimeout, &Screen::SetSleepTimeout>("sleepTimeout")
        .Constant("NeverSleep", Screen::NeverSleep)
        .Constant("SystemSetting", Screen::SystemSetting);

    // The getters go through lambdas so that the fallback may be left out: GetInt(key) passes 0,
    // GetInt(key, 5) passes 5, and GetString(key) passes an empty text.
    lua::Class<PlayerPrefs>(state, "PlayerPrefs", MODULE)
        .Static("GetString", [](const std::string& key, std::optional<std::string> def)
                { return PlayerPrefs::GetString(key, def.value_or("")); })
        .Static("GetInt", [](const std::string& key, std::optional<int> def)
                { return PlayerPrefs::GetInt(key, def.value_or(0)); })
        .Static("GetFloat", [](const std::string& key, std::optional<float> def)
                { return PlayerPrefs::GetFloat(key, def.value_or(0.0f)); })
        .Static<&PlayerPrefs::SetString>("SetString")
        .Static<&PlayerPrefs::SetInt>("SetInt")
        .Static<&PlayerPrefs::SetFloat>("SetFloat")
        .Static<&PlayerPrefs::HasKey>("HasKey")
        .Static<&PlayerPrefs::DeleteKey>("DeleteKey")
        .Static<&PlayerPrefs::DeleteAll>("DeleteAll")
        .Static<&PlayerPrefs::Save>("Save");
}

// A Lua callback the device calls: an error in it is logged, and the next one runs.
template <class... A> auto DeviceCallback(const lua::LuaFunction& fn, const char* what)
{
    // Copies fn but keeps only the pointer of what, so the text must outlive the callback; the
    // string literals passed in this code do.
    return [fn, what](A... a)
    {
        try
        {
            fn.Call<void>(a...);
        }
        catch (const std::exception& e)
        {
            // The prefix tells handlers apart in the log, as in "low-memory callback failed: ..."
            // followed by the Lua error.
            Debug::LogError(std::string(what) + " failed: " + e.what());
        }
    };
}

void RegisterDeviceEvents(lua::LuaState& state)
{
    // Names Application a second time to add the device functions to the members bound in
    // RegisterEnvironment.
    lua::Class<Application>(state, "Application", MODULE)
        // fn() when memory runs low; the handle removes it.
        .Static("AddLowMemoryCallback", [](const lua::LuaFunction& fn)
                { return DeviceEvents::AddLowMemory(DeviceCallback<>(fn, "low-memory callback")); })
        .Static<&DeviceEvents::RemoveLowMemory>("RemoveLowMemoryCallback")
        // fn(advertisingId, trackingEnabled, errorMsg) once; false when the device has none.
        .Static("RequestAdvertisingIdentifierAsync",
                [](const lua::LuaFunction& fn)
                {
                    // The boolean result goes back to the script at once, apart from the callback.
                    // The argument types are spelled out because DeviceCallback cannot deduce them
                    // from a Lua function.
                    return DeviceEvents::RequestAdvertisingIdentifierAsync(
                        DeviceCallback<const std::string&, bool, const std::string&>(
                            fn, "advertising-identifier callback"));
                });
}

// Each constructor stands for one exact C++ signature. Stack looks a std::function argument up by
// its NativeFunction type, so an Action_int object does not fit an operation that takes
// std::function<void()>, and a parameter of const std::string& is a different type from the
// std::string of Action_string.
void RegisterCallbacks(lua::LuaState& state)
{
    RegisterCallbackType<>(state, "Action");
    RegisterCallbackType<int>(state, "Action_int");
    RegisterCallbackType<bool>(state, "Action_bool");
    RegisterCallbackType<std::string>(state, "Action_string");
    RegisterCallbackType<float>(state, "Action_float");
    RegisterCallbackType<GameObject*>(state, "Action_GameObject");
    RegisterCallbackType<Vector2>(state, "Action_Vector2");
    // In RegisterFunctionType the first template argument is the result: this one is bool(int),
    // Comparison_int is int(int, int) and Func_bool takes nothing.
    RegisterFunctionType<bool, int>(state, "Predicate_int");
    RegisterFunctionType<int, int, int>(state, "Comparison_int");
    RegisterFunctionType<bool>(state, "Func_bool");
}
} // namespace

// Run once the Lua state is open and before scripts use Engine. The vectors follow the class
// registrations because their chunk needs the Engine table; an exception from any step leaves the
// later ones undone.
void RegisterEngineApi(lua::LuaState& state)
{
    RegisterObjects(state);
    RegisterEnvironment(state);
    RegisterDeviceEvents(state);
    RegisterCallbacks(state);
    RegisterVectors(state);
    RegisterInputApi(state);
}
} // namespace hk
