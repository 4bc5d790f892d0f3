// The engine's types under the module "Engine".

#include "engine/core/Application.h"
#include "engine/core/DeviceEvents.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/services/PlayerPrefs.h"
#include "script/LuaBehaviour.h"
#include "script/api/ScriptApiFixture.h"

namespace hk::test
{
namespace
{
class EngineApiTest : public ScriptApiTest
{
};

TEST_F(EngineApiTest, GameObjectsAndTheHierarchy)
{
    // The tree starts as root/child/leaf. Assigning `parent` moves leaf directly under root, which
    // then has two children. Out-of-range child indexes, negative ones included, give nil rather
    // than an error, and Find no longer returns child once it is inactive.
    EXPECT_TRUE(Eval<bool>(R"(
        local GameObject = Engine.GameObject
        local root = GameObject.New('root')
        local child = GameObject.New('child')
        child.transform:SetParent(root.transform)
        local other = GameObject.New()
        other.transform:SetParent(child.transform, false)
        assert(other.name == 'New Game Object')
        other.name = 'leaf'
        assert(GameObject.Find('root/child/leaf') == other)
        assert(root.transform.childCount == 1 and root.transform:GetChild(0) == child.transform)
        assert(root.transform:GetChild(5) == nil and root.transform:GetChild(-1) == nil)
        assert(root.transform:Find('child/leaf').gameObject == other)
        assert(other.transform.parent == child.transform)
        other.transform.parent = root.transform
        assert(root.transform.childCount == 2)
        child:SetActive(false)
        assert(child.activeSelf == false and GameObject.Find('child') == nil)
        return tostring(root):find('root') ~= nil)"));
    engine::GameObject* root = engine::GameObject::Find("root");
    ASSERT_NE(root, nullptr);
    // The count read natively is still 2: an inactive child remains part of the hierarchy.
    EXPECT_EQ(root->transform()->childCount(), 2u);

    // `held` is a global so that it outlives this chunk and still refers to the object after the
    // tick has destroyed it.
    Run("held = Engine.GameObject.Find('root') Engine.GameObject.Destroy(held)");
    engine::Runtime::Tick(0.01f);
    EXPECT_EQ(engine::GameObject::Find("root"), nullptr);
    // Lua never asks __eq about nil: a destroyed object held by a script is tested with IsNull.
    EXPECT_TRUE(Eval<bool>(R"(
        local IsNull = Hearthkit.Util.IsNull
        return IsNull(held) and IsNull(nil) and tostring(held) == 'null'
            and not IsNull(Engine.GameObject.New('live')) and not IsNull(0) and not IsNull({}))"));
}

TEST_F(EngineApiTest, VectorsAreValuesWithTextForms)
{
    EXPECT_EQ(Eval<std::string>("return tostring(Engine.Vector3.New(1, 2.5, -3))"), "(1.00, 2.50, -3.00)");
    // Components left out of New count as zero: (1, 0) + (0.5, 2) = (1.5, 2). The text form has
    // two decimals.
    EXPECT_EQ(Eval<std::string>("return tostring(Engine.Vector2.New(1) + Engine.Vector2.New(0.5, 2))"), "(1.50, 2.00)");
    // Since reading position yields a copy, a script has to assign a whole vector back to move the
    // object. This one has no parent, so its local and world positions are equal.
    EXPECT_TRUE(Eval<bool>(R"(
        local t = Engine.GameObject.New('mover').transform
        t.localPosition = Engine.Vector3.New(1, 2, 3)
        local p = t.position
        p.x = 100 -- a copy: the transform keeps its place
        return t.position == Engine.Vector3.New(1, 2, 3) and getmetatable(p) == getmetatable(Engine.Vector3.New()))"));
    EXPECT_EQ(engine::GameObject::Find("mover")->transform()->localPosition(), (engine::Vector3{1, 2, 3}));
    // A plain table with an x field isn't accepted as a vector; the assignment raises a Lua error.
    EXPECT_FALSE(ErrorOf("Engine.GameObject.New('m').transform.position = { x = 1 }").empty());
}

TEST_F(EngineApiTest, BehavioursComponentsByNameAndTheirEnabledFlag)
{
    // The table has to exist before the component is added, because Awake runs inside
    // AddComponent. `Woke` records that it did.
    State().DoString("Panel = { Awake = function(go) Woke = go.name end }");
    // An unknown type name and a component that isn't there both give nil, so scripts can test the
    // result without pcall.
    EXPECT_TRUE(Eval<bool>(R"(
        local go = Engine.GameObject.New('Panel')
        local b = go:AddComponent('LuaBehaviour')
        assert(Woke == 'Panel')
        assert(go:GetComponent('LuaBehaviour') == b and b.gameObject == go)
        assert(b.enabled)
        b.enabled = false
        assert(go:AddComponent('NoSuchType') == nil and go:GetComponent('PrefabBinder') == nil)
        return b.enabled == false)"));
    auto* b = engine::GameObject::Find("Panel")->GetComponent<LuaBehaviour>();
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(b->enabled());
    // A destroyed behaviour refuses use and reaches native code as null.
    Run("Kept = Engine.GameObject.Find('Panel'):GetComponent('LuaBehaviour')");
    // Only the component is destroyed here. The script's `Kept` still refers to it, and from then
    // on reading a field raises an error that says so.
    engine::Object::Destroy(b);
    engine::Runtime::Tick(0.01f);
    EXPECT_NE(ErrorOf("local e = Kept.enabled").find("destroyed"), std::string::npos);
    // The nil check comes first because pcall on a missing function would also return false, and
    // the test would then pass for the wrong reason.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.WrapCSObj ~= nil and not pcall(Hearthkit.WrapCSObj, Kept)"));
}

TEST_F(EngineApiTest, CamerasScreenAndPictures)
{
    // A size of 40 by 30 lets the script check exact numbers for both the screen and the camera,
    // whose pixel size follows the screen.
    engine::Screen::SetResolution(40, 30);
    EXPECT_TRUE(Eval<bool>(R"(
        local go = Engine.GameObject.New('Cam')
        local cam = go:AddComponent('Camera')
        cam.depth = 3
        cam.orthographicSize = 2
        cam.clearFlags = 2
        assert(cam.pixelWidth == Engine.Screen.width and cam.pixelHeight == 30)
        assert(Engine.Screen.width == 40 and Engine.Screen.NeverSleep == -1)
        cam:Render()
        return cam.depth == 3)"));
    auto* cam = engine::GameObject::Find("Cam")->GetComponent<engine::Camera>();
    EXPECT_EQ(cam->orthographicSize, 2.0f);
    // The resolution is static state that outlives the fixture, so the default is put back for
    // later tests.
    engine::Screen::SetResolution(engine::Screen::DEFAULT_WIDTH, engine::Screen::DEFAULT_HEIGHT);
}

TEST_F(EngineApiTest, TimeApplicationAndPreferences)
{
    // One tick of 0.02 s gives deltaTime a known value while timeScale is still 1. The scale is
    // changed only after that check and restored straight away, since it is static as well.
    engine::Runtime::Tick(0.02f);
    EXPECT_EQ(Eval<double>("return Engine.Time.frameCount"), engine::Time::frameCount());
    EXPECT_FLOAT_EQ(static_cast<float>(Eval<double>("return Engine.Time.deltaTime")), 0.02f);
    Run("Engine.Time.timeScale = 0.5");
    EXPECT_EQ(engine::Time::timeScale(), 0.5f);
    engine::Time::SetTimeScale(1.0f);

    EXPECT_TRUE(Eval<bool>("return Engine.Application.platform == Engine.RuntimePlatform.Editor"));
    EXPECT_TRUE(Eval<bool>("return Engine.Application.isEditor"));
    EXPECT_EQ(Eval<std::string>("return Engine.Application.dataPath"), dir.str());

    Run("Engine.PlayerPrefs.SetInt('lua.k', 5) Engine.PlayerPrefs.SetString('lua.s', 'v')");
    EXPECT_EQ(engine::PlayerPrefs::GetInt("lua.k"), 5);
    // "lua.s" holds "v", while "none" was never stored and falls back to its default "d", giving
    // "vd".
    EXPECT_EQ(
        Eval<std::string>("return Engine.PlayerPrefs.GetString('lua.s') .. Engine.PlayerPrefs.GetString('none', 'd')"),
        "vd");
    // The keys are removed again so that these values don't stay behind in the preferences.
    Run("Engine.PlayerPrefs.DeleteKey('lua.k') Engine.PlayerPrefs.DeleteKey('lua.s')");
    EXPECT_FALSE(engine::PlayerPrefs::HasKey("lua.k"));

    // The handler's own log entries and errors do not come back to it.
    Run("Seen = {} Handle = Engine.Application.AddLogCallback(function(text, trace, kind) "
        "Seen[#Seen + 1] = text print('echo ' .. text) if text == 'fail' then error('handler broke') end end)");
    // Each message makes the handler print, which is itself logged, and "fail" makes it raise an
    // error too. If those entries came back to the handler it would call itself without end;
    // instead `Seen` holds just the two original texts.
    engine::Debug::Log("to the script");
    engine::Debug::Log("fail");
    EXPECT_TRUE(log.Contains("echo to the script"));
    EXPECT_TRUE(log.Contains("handler broke"));
    Run("Engine.Application.RemoveLogCallback(Handle)");
    // Logged after the handler was removed by its handle, so this text must be missing from
    // `Seen`.
    engine::Debug::Log("not seen");
    EXPECT_EQ(Eval<std::string>("return table.concat(Seen, '|')"), "to the script|fail");
}

// The wrappers are called from Lua, so each value travels from Lua to native code and back into
// the Lua function. The comparison returns b - a, so order(1, 5) is 4, and the sproto table
// arrives with its fields ok and n intact.
TEST_F(EngineApiTest, CallbackConstructorsWrapLuaFunctions)
{
    EXPECT_EQ(Eval<std::string>(R"(
        local out = {}
        Engine.Action(function() out[#out + 1] = 'none' end)()
        Engine.Action_int(function(i) out[#out + 1] = tostring(i) end)(3)
        Engine.Action_bool(function(b) out[#out + 1] = tostring(b) end)(true)
        Engine.Action_string(function(s) out[#out + 1] = s end)('text')
        Engine.Action_float(function(f) out[#out + 1] = tostring(f) end)(0.5)
        Engine.Action_GameObject(function(go) out[#out + 1] = go.name end)(Engine.GameObject.New('g'))
        return table.concat(out, ','))"),
              "none,3,true,text,0.5,g");
    // Native functions that return a value, and the callbacks of vectors and of sproto values.
    EXPECT_TRUE(Eval<bool>(R"(
        local even = Engine.Predicate_int(function(i) return i % 2 == 0 end)
        local order = Engine.Comparison_int(function(a, b) return b - a end)
        local ready = Engine.Func_bool(function() return true end)
        local got
        Engine.Action_Vector2(function(v) got = v end)(Engine.Vector2.New(1, 2))
        local name, answer
        Engine.Action_string_SpObject(function(n, t) name, answer = n, t end)('login', {ok = true, n = 3})
        return even(4) and not even(3) and order(1, 5) == 4 and ready() and got.x == 1 and got.y == 2
            and name == 'login' and answer.ok == true and answer.n == 3)"));
    // The argument is converted before the Lua function runs, and 'x' can't become an int, so the
    // call fails even though the function ignores its arguments.
    EXPECT_FALSE(ErrorOf("Engine.Action_int(function() end)('x')").empty());
    // An error raised in the wrapped function passes through the native call and reaches the outer
    // script with its text.
    EXPECT_NE(ErrorOf("Engine.Action(function() error('inside callback') end)()").find("inside callback"),
              std::string::npos);
}

TEST_F(EngineApiTest, DeviceCallbacksReachScripts)
{
    // The second handler always fails. The failure is logged and doesn't escape from
    // RaiseLowMemory, so one broken script callback can't interrupt the native caller.
    Run(R"(
        lowMemory = 0
        handle = Engine.Application.AddLowMemoryCallback(function() lowMemory = lowMemory + 1 end)
        Engine.Application.AddLowMemoryCallback(function() error('cannot free') end))");
    engine::DeviceEvents::RaiseLowMemory();
    Run("Engine.Application.RemoveLowMemoryCallback(handle)");
    engine::DeviceEvents::RaiseLowMemory();
    // The counter stays at 1: the first raise counted, and the second came after that handler was
    // removed.
    EXPECT_EQ(Eval<int>("return lowMemory"), 1);
    EXPECT_TRUE(log.Contains("low-memory callback failed"));

    // The desktop has no advertising identifier; a device answers through its source.
    EXPECT_FALSE(Eval<bool>("return Engine.Application.RequestAdvertisingIdentifierAsync(function() end)"));
    // This source answers before it returns, so the three Lua locals are already set when the
    // script joins them. The error text is empty, hence "ad-1" .. "true" .. "".
    engine::DeviceEvents::SetAdvertisingIdSource(
        [](const engine::DeviceEvents::AdvertisingIdCallback& cb)
        {
            cb("ad-1", true, "");
            return true;
        });
    EXPECT_EQ(Eval<std::string>(R"(
        local id, tracking, err
        assert(Engine.Application.RequestAdvertisingIdentifierAsync(function(a, b, c) id, tracking, err = a, b, c end))
        return id .. tostring(tracking) .. err)"),
              "ad-1true");
    // The source is static, so an empty one is put back to restore the desktop's answer for other
    // tests.
    engine::DeviceEvents::SetAdvertisingIdSource({});
}
} // namespace
} // namespace hk::test
