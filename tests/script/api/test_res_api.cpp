// The resources subsystem from scripts: the registry, the template binder and the local cache.

#include "engine/core/GameObject.h"
#include "res/PrefabBinder.h"
#include "res/ResourceConfigItem.h"
#include "script/api/ScriptApiFixture.h"

namespace hk::test
{
namespace
{
class ResApiTest : public ScriptApiTest
{
};

TEST_F(ResApiTest, PrefabBinderItemsReadAndAssignAsLists)
{
    engine::GameObject* holder = engine::GameObject::Create("holder");
    holder->SetActive(false);
    auto* binder = holder->AddComponent<PrefabBinder>();
    binder->itemNames = {"title"};
    binder->itemObjs = {engine::Ref<engine::Object>(holder)};
    EXPECT_TRUE(Eval<bool>(R"(
        local go = Engine.GameObject.New('other')
        local b = go:AddComponent('PrefabBinder')
        -- Created on an active object: its items are already the look-up, the list is empty.
        assert(#b.items == 0 and b:GetObj('') == nil)
        b.items = { { name = 'self', obj = go }, { name = 'none' } }
        local items = b.items
        return #items == 2 and items[1].name == 'self' and items[1].obj == go and items[2].obj == nil)"));
    auto* other = engine::GameObject::Find("other")->GetComponent<PrefabBinder>();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->itemNames, (std::vector<std::string>{"self", "none"}));
    EXPECT_FALSE(ErrorOf("Engine.GameObject.Find('other'):GetComponent('PrefabBinder').items = { 'x' }").empty());

    // The inactive holder wakes with its items and answers GetObj by name.
    holder->SetActive(true);
    EXPECT_TRUE(Eval<bool>(R"(
        local go = Engine.GameObject.Find('holder')
        return go:GetComponent('PrefabBinder'):GetObj('title') == go)"));
}

TEST_F(ResApiTest, CacheAndRegistryFromScripts)
{
    EXPECT_EQ(Eval<std::string>(R"(
        Cache.Set('lua.cache', 'v1')
        Cache.JsonSet('lua.json', 'k', '7')
        local out = Cache.Get('lua.cache', 'd') .. ',' .. Cache.JsonGet('lua.json', 'k', 'd') .. ','
        Cache.JsonClear('lua.json')
        return out .. Cache.JsonGet('lua.json', 'k', 'gone'))"),
              "v1,7,gone");
    EXPECT_TRUE(Eval<bool>("return ResourceManager.instance == ResourceManager.instance"));
    EXPECT_TRUE(Eval<bool>("return ResourceManager.instance:Uri2Id('no/such/path') == -1"));
    EXPECT_TRUE(Eval<bool>("return ResourceManager.instance:GetResourceItem('no/such/path') == nil"));
}
TEST_F(ResApiTest, ResourceRowsReadTheirTextsAsStringsAndAreReadOnly)
{
    ResourceConfigItem row;
    row.id = 7;
    row.editorPath = "UI/Login.prefab";
    row.desc = "login";
    row.parseName();
    Run(R"(
        function DescribeRow(row)
            return table.concat({ row.id, row.editorPath, row.name, row.desc, type(row.name), tostring(row) }, '|')
        end
        function RenameRow(row) row.name = 'other' end)");
    const ResourceConfigItem* shown = &row;
    EXPECT_EQ(State().CallFunction<std::string>("DescribeRow", shown),
              "7|UI/Login.prefab|Login|login|string|id = 7,path = UI/Login.prefab,description = login");
    EXPECT_THROW(State().CallFunction("RenameRow", shown), lua::LuaException);
    EXPECT_EQ(row.name, "Login");
}
} // namespace
} // namespace hk::test
