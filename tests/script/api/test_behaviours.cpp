// The behaviours that call into Lua from scenes.

#include "engine/core/GameObject.h"
#include "script/CallLuaBehaviour.h"
#include "script/LuaBehaviour.h"
#include "script/Util.h"
#include "script/api/ScriptApiFixture.h"

namespace hk::test
{
namespace
{
class BehaviourTest : public ScriptApiTest
{
protected:
    // Joins the global Lua list `Calls` in call order. The test's script has to create that list
    // first.
    std::string Calls() { return Eval<std::string>("return table.concat(Calls, ',')"); }
};

TEST_F(BehaviourTest, LuaBehaviourCallsTheFunctionsOfTheObjectsCurrentName)
{
    // record returns a function that logs its own name, followed by the argument's object name in
    // brackets if it was given one. This shows both which table was used and what was passed.
    Run(R"(
        Calls = {}
        local function record(name) return function(arg) Calls[#Calls + 1] = name .. (arg and ('(' .. arg.name .. ')') or '') end end
        Login = { Awake = record('Login.Awake'), Start = record('Login.Start'), OnClick = record('Login.OnClick') }
        Lobby = { Start = record('Lobby.Start'), OnClick = record('Lobby.OnClick') })");
    engine::GameObject* go = engine::GameObject::Create("Login");
    auto* behaviour = go->AddComponent<LuaBehaviour>();
    // Awake has already run inside AddComponent, under the name "Login". Renaming before the first
    // tick sends Start, and the clicks after it, to the table Lobby, so the function is looked up
    // by name at each call.
    go->SetName("Lobby");
    engine::Runtime::Tick(0.01f);
    behaviour->OnClick();
    behaviour->OnClickEvent(engine::GameObject::Create("button"));
    EXPECT_EQ(Calls(), "Login.Awake(Login),Lobby.Start,Lobby.OnClick,Lobby.OnClick(button)");
}

TEST_F(BehaviourTest, LuaBehaviourKeepsDataAndReleasesOnDestroy)
{
    engine::GameObject* go = engine::GameObject::Create("Shop");
    // No Lua table named Shop exists, so the call to Awake ends in a log message and the component
    // is still created.
    auto* behaviour = go->AddComponent<LuaBehaviour>();
    EXPECT_TRUE(log.Contains("Lua function Shop.Awake not exists"));
    behaviour->OnInit(nullptr, "hello");
    EXPECT_EQ(behaviour->data, "hello");
    EXPECT_TRUE(log.Contains("OnInit---->>>Shop text:>hello"));
    EXPECT_EQ(behaviour->LoadAsset("Anything"), nullptr);

    Run("Click = function() end");
    behaviour->buttons["ok"] = Host().GetLuaFunc("Click");
    behaviour->buttons["cancel"] = Host().GetLuaFunc("Click");
    // Entries are matched by the object's name, not its identity: a newly made object called "ok"
    // removes that entry. The null that follows is ignored, so "cancel" remains.
    behaviour->RemoveClick(engine::GameObject::Create("ok"));
    behaviour->RemoveClick(nullptr);
    EXPECT_EQ(behaviour->buttons.size(), 1u);
    EXPECT_EQ(behaviour->buttons.count("cancel"), 1u);

    // Scripts reach the same operations.
    Run("local b = Engine.GameObject.Find('Shop'):GetComponent('LuaBehaviour') b:OnInit(nil, 'from lua') "
        "b:ClearClick()");
    EXPECT_EQ(behaviour->data, "from lua");
    EXPECT_TRUE(behaviour->buttons.empty());

    engine::Object::Destroy(go);
    // Destroy takes effect during the tick, so the message is looked for only after it.
    engine::Runtime::Tick(0.01f);
    EXPECT_TRUE(log.Contains("~Shop was destroy!"));
}

TEST_F(BehaviourTest, CallLuaBehaviourPassesTheParametersOnlyWhenThereAreAny)
{
    // select('#', ...) counts the arguments passed, nil included, so it tells a missing second
    // argument from one passed as nil.
    Run(R"(
        Calls = {}
        Game = { Open = function(...)
            local go, params = ...
            Calls[#Calls + 1] = go.name .. ':' .. (params and table.concat(params, '+') or 'none') .. ':' .. select('#', ...)
        end })");
    struct Case
    {
        const char* object;
        std::vector<std::string> params;
    };
    const Case cases[] = {{"plain", {}}, {"withParams", {"a", "b"}}};
    for (const Case& c : cases)
    {
        auto* caller = engine::GameObject::Create(c.object)->AddComponent<CallLuaBehaviour>();
        // The fields are filled after AddComponent returns, so the Lua call has to come later than
        // Awake; it happens in the ticks below.
        caller->luaFunName = "Game.Open";
        caller->pamamList = c.params;
    }
    // Two ticks, yet each object appears once in the result, so the call isn't repeated per frame.
    // "plain" passes 1 argument, "withParams" passes 2, the second being a table.
    engine::Runtime::Tick(0.01f);
    engine::Runtime::Tick(0.01f);
    EXPECT_EQ(Calls(), "plain:none:1,withParams:a+b:2");
}

TEST_F(BehaviourTest, UtilAddComponentFindsBehavioursByFullName)
{
    // The namespace may be "Hearthkit" or empty, but a different one is refused even when the type
    // name is right. A wrong type name or a null object also gives null instead of raising an
    // error.
    engine::GameObject* go = engine::GameObject::Create("Holder");
    EXPECT_NE(dynamic_cast<LuaBehaviour*>(Util::AddComponent(go, "Hearthkit", "LuaBehaviour")), nullptr);
    EXPECT_NE(dynamic_cast<CallLuaBehaviour*>(Util::AddComponent(go, "", "CallLuaBehaviour")), nullptr);
    EXPECT_EQ(Util::AddComponent(go, "Other", "LuaBehaviour"), nullptr);
    EXPECT_EQ(Util::AddComponent(go, "Hearthkit", "Missing"), nullptr);
    EXPECT_EQ(Util::AddComponent(nullptr, "Hearthkit", "LuaBehaviour"), nullptr);
    EXPECT_TRUE(Eval<bool>(
        "local go = Engine.GameObject.New('L') "
        "return Hearthkit.Util.AddComponent(go, 'Hearthkit', 'PrefabBinder') == go:GetComponent('PrefabBinder')"));
}
} // namespace
} // namespace hk::test
