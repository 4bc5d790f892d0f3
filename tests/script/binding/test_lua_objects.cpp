// Engine objects in Lua: held weakly, read as null once destroyed, compared the engine's way.

#include "LuaTestSupport.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"

namespace hk::test
{
namespace
{
using engine::Behaviour;
using engine::Component;
using engine::GameObject;
using engine::Object;
using lua::Class;

// Stands for a game's own component class. The counter lets a test see from C++ how many calls
// from a script really reached the object.
class TestPanel : public Behaviour
{
public:
    int shown = 0;
    void Show() { ++shown; }
};

class LuaObjectsTest : public LuaTest
{
protected:
    // Starts from a reset runtime, then registers the classes from the root down, so that each
    // Base<>() names a class Lua already knows. Scripts find the one game object by the name
    // "Login", which the tests repeat.
    LuaObjectsTest()
    {
        engine::Runtime::Reset();
        Class<Object>(lua, "Object").Property("name", &Object::name, &Object::SetName);
        Class<Component>(lua, "Component").Base<Object>().Property("gameObject", &Component::gameObject);
        Class<GameObject>(lua, "GameObject")
            .Base<Object>()
            .Static("Find", [](const std::string& name) { return GameObject::Find(name); })
            .Method("GetPanel", [](GameObject& go) -> Component* { return go.GetComponent<TestPanel>(); });
        Class<Behaviour>(lua, "Behaviour").Base<Component>().Property("enabled", &Behaviour::enabled);
        // The third argument puts the class in a table of that name: scripts write
        // Hearthkit.TestPanel, and the text form and the error messages use the same full name.
        Class<TestPanel>(lua, "TestPanel", "Hearthkit")
            .Base<Behaviour>()
            .Method("Show", &TestPanel::Show)
            .Property("shown", &TestPanel::shown)
            .Static("IsNull", [](TestPanel* p) { return p == nullptr; });
        m_go = GameObject::Create("Login");
        m_panel = m_go->AddComponent<TestPanel>();
    }
    // Runs before the destructor of LuaTest. The Lua state is closed while the engine objects
    // still exist, and only then is the runtime reset, so closing never meets boxes whose objects
    // went with the runtime.
    ~LuaObjectsTest() override
    {
        lua.Close();
        engine::Runtime::Reset();
    }

    // Plain pointers that the fixture does not delete. The tests that destroy m_go go on through
    // Lua alone and use neither pointer afterwards.
    GameObject* m_go;
    TestPanel* m_panel;
};

TEST_F(LuaObjectsTest, ObjectsAreHeldAsTheirMostDerivedRegisteredClass)
{
    // GetPanel returns a Component*; the object still offers TestPanel's members.
    Run("panel = GameObject.Find('Login'):GetPanel() panel:Show() panel:Show()");
    EXPECT_EQ(m_panel->shown, 2);
    // A component has no name of its own here: panel.name gives the name of its game object, hence
    // the same word twice.
    EXPECT_EQ(Eval<std::string>("return panel.name .. ' ' .. panel.gameObject.name"), "Login Login");
    EXPECT_TRUE(Eval<bool>("return panel.enabled"));
    Run("panel.gameObject.name = 'Renamed'");
    EXPECT_EQ(m_go->name(), "Renamed");
}

TEST_F(LuaObjectsTest, TheTextFormIsTheNameAndClass)
{
    EXPECT_EQ(Eval<std::string>("return tostring(GameObject.Find('Login'):GetPanel())"), "Login (Hearthkit.TestPanel)");
    EXPECT_EQ(Eval<std::string>("return tostring(GameObject.Find('Login'))"), "Login (GameObject)");
}

TEST_F(LuaObjectsTest, TheSameObjectIsTheSameValue)
{
    // rawequal skips the __eq metamethod, so it holds only if both look-ups give the very same Lua
    // value. Equality by metamethod alone would not be enough for using objects as table keys.
    EXPECT_TRUE(
        Eval<bool>("local a, b = GameObject.Find('Login'), GameObject.Find('Login') return rawequal(a, b) and a == b"));
    GameObject::Create("Other");
    EXPECT_FALSE(Eval<bool>("return GameObject.Find('Login') == GameObject.Find('Other')"));
}

TEST_F(LuaObjectsTest, ADestroyedObjectReadsAsNull)
{
    // Both objects are fetched first, because a look-up after the destruction would find nothing
    // to hold.
    Run("panel = GameObject.Find('Login'):GetPanel() go = GameObject.Find('Login')");
    // Only the game object is destroyed here; its component goes with it, which is why panel reads
    // as null too.
    Object::DestroyImmediate(m_go);

    EXPECT_EQ(Eval<std::string>("return tostring(panel)"), "null");
    // Destroyed objects compare equal to one another, as null does to null.
    EXPECT_TRUE(Eval<bool>("return panel == go"));
    // Handed to native code it is null.
    EXPECT_TRUE(Eval<bool>("return Hearthkit.TestPanel.IsNull(panel)"));

    // The message tells the kind of access apart: a method is written with a colon
    // (TestPanel:Show), a property with a dot (TestPanel.shown).
    const std::string call = ErrorOf("panel:Show()");
    EXPECT_NE(call.find("test:1: attempt to use a destroyed Hearthkit.TestPanel ('Hearthkit.TestPanel:Show')"),
              std::string::npos)
        << call;
    const std::string read = ErrorOf("return panel.shown");
    EXPECT_NE(read.find("attempt to use a destroyed Hearthkit.TestPanel ('Hearthkit.TestPanel.shown')"),
              std::string::npos)
        << read;
    EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaObjectsTest, NativeCodeReturningADestroyedObjectGivesNil)
{
    // A plain engine object stays in memory when destroyed; it only reads as null.
    class TestAsset : public Object
    {
    public:
        TestAsset() : Object("clip") {}
    } asset;
    // Get captures the local asset by reference, so it may be called only while this test's body
    // runs.
    Class<TestAsset>(lua, "TestAsset")
        .Base<Object>()
        .Static("Get", [&asset] { return &asset; })
        .ToString([](TestAsset& a) { return "asset " + a.name(); });
    Run("clip = TestAsset.Get()");
    EXPECT_EQ(Eval<std::string>("return clip.name .. ', ' .. tostring(clip)"), "clip, asset clip");
    Object::DestroyImmediate(&asset);
    // Two different paths: Get hands over a pointer to a destroyed object and yields a true nil,
    // while clip is still the old box, whose text form is now "null" and no longer comes from the
    // ToString function.
    EXPECT_TRUE(Eval<bool>("return TestAsset.Get() == nil and tostring(clip) == 'null'"));
}

TEST_F(LuaObjectsTest, BoxesOfDestroyedObjectsAreCollectedSafely)
{
    // keep is a global and survives the first collection; drop is local to the chunk and is
    // garbage as soon as the chunk ends. So one box is finalised after its object's destruction
    // while the other is still readable, and the second collection takes that one.
    Run("keep = GameObject.Find('Login') local drop = GameObject.Find('Login'):GetPanel()");
    Object::DestroyImmediate(m_go);
    lua.FullGC();
    EXPECT_EQ(Eval<std::string>("return tostring(keep)"), "null");
    Run("keep = nil");
    lua.FullGC();
    EXPECT_TRUE(Eval<bool>("return GameObject.Find('Login') == nil"));
}

TEST_F(LuaObjectsTest, AnObjectOfTheWrongClassIsRefused)
{
    // The dot call passes the game object as self. It is alive and of a registered class, but not
    // a TestPanel, so the check must refuse it before the native method runs on it.
    const std::string error = ErrorOf("Hearthkit.TestPanel.Show(GameObject.Find('Login'))");
    EXPECT_NE(
        error.find("'Hearthkit.TestPanel:Show' needs a Hearthkit.TestPanel object (call it with ':'), got GameObject"),
        std::string::npos)
        << error;
}
} // namespace
} // namespace hk::test
