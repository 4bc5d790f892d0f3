// The resources subsystem from scripts: the registry, the template binder and the local cache.

#include "engine/assets/ZipWriter.h"
#include "engine/core/GameObject.h"
#include "res/AssetBundleMgr.h"
#include "res/PrefabBinder.h"
#include "res/ResourceConfigItem.h"
#include "script/api/ScriptApiFixture.h"

namespace hk::test
{
namespace
{
class ResApiTest : public ScriptApiTest
{
protected:
    // The bundle manager is a shared instance, so it is reset to keep this test's archive out of
    // the next one.
    ~ResApiTest() override { AssetBundleMgr::instance().Reset(); }

    // The configuration archive holding the table "resources", opened as at start-up.
    void PutResources(const std::string& xml)
    {
        // A test may call this twice, so the manager is reset before the bundle it had opened is
        // replaced. Commit has to finish the file before PreloadAssetBundles opens it.
        AssetBundleMgr::instance().Reset();
        std::filesystem::create_directories(AssetBundleMgr::updatePath());
        engine::ZipWriter writer(AssetBundleMgr::updatePath() + "normal_cfg.bundle");
        writer.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + "Normal_cfg/resources.xml", xml);
        writer.Commit();
        AssetBundleMgr::instance().PreloadAssetBundles();
    }
};

// A row kept across a reload reads the values it had (it shares its old table); rows taken
// after the reload are the new table's.
TEST_F(ResApiTest, RowsHeldAcrossAReloadKeepTheirValues)
{
    PutResources(R"(<resources><item id="1" editorPath="Old/Panel.prefab" desc="old"/></resources>)");
    // `mgr` and `kept` are globals so that they survive into the later chunk. Looking a row up by
    // id or by path gives equal results.
    Run(R"(
        mgr = ResourceManager.instance
        mgr:Init()
        kept, keptByPath = mgr:GetResourceItem(1), mgr:GetResourceItem('Old/Panel.prefab')
        assert(kept == keptByPath))");
    // The longer texts and the extra row make it likely that reused memory would show up as wrong
    // text in `kept`.
    PutResources(R"(<resources><item id="1" editorPath="New/Other.prefab" desc="new text that is longer"/>
                    <item id="2" editorPath="Filler/a.prefab" desc="filler filler filler filler"/></resources>)");
    // Init replaces the table, and the collections then free whatever Lua no longer refers to.
    // Only after both is `kept` read, so its values can't come from a table that merely hadn't
    // been freed yet.
    EXPECT_EQ(Eval<std::string>(R"(
        mgr:Init()
        collectgarbage() collectgarbage()
        local fresh = mgr:GetResourceItem(1)
        assert(fresh ~= kept and mgr:GetResourceItem('Old/Panel.prefab') == nil)
        return table.concat({kept.editorPath, kept.desc, kept.name, fresh.editorPath, fresh.desc}, '|'))"),
              "Old/Panel.prefab|old|Panel|New/Other.prefab|new text that is longer");
    // A registry of the script's own starts empty.
    EXPECT_TRUE(Eval<bool>("local own = ResourceManager.New() return own:GetResourceItem('New/Other.prefab') == nil "
                           "and own ~= ResourceManager.instance and SpriteManager.New() ~= SpriteManager.instance"));
}

TEST_F(ResApiTest, PrefabBinderItemsReadAndAssignAsLists)
{
    engine::GameObject* holder = engine::GameObject::Create("holder");
    // While the object is inactive the binder doesn't wake, which leaves time to fill its two
    // parallel lists before the look-up is built from them.
    holder->SetActive(false);
    auto* binder = holder->AddComponent<PrefabBinder>();
    binder->itemNames = {"title"};
    binder->itemObjs = {engine::Ref<engine::Object>(holder)};
    // An assigned list is split into names and objects kept at matching positions. An entry
    // without obj is still stored, and reads back as nil.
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
    // Each element has to be a table; the bare string 'x' raises an error.
    EXPECT_FALSE(ErrorOf("Engine.GameObject.Find('other'):GetComponent('PrefabBinder').items = { 'x' }").empty());

    // The inactive holder wakes with its items and answers GetObj by name.
    holder->SetActive(true);
    EXPECT_TRUE(Eval<bool>(R"(
        local go = Engine.GameObject.Find('holder')
        return go:GetComponent('PrefabBinder'):GetObj('title') == go)"));
}

TEST_F(ResApiTest, CacheAndRegistryFromScripts)
{
    // The last argument of each getter is the default. "v1" and "7" show that the stored values
    // win over "d", while "gone" appears because JsonClear removed the key.
    EXPECT_EQ(Eval<std::string>(R"(
        Cache.Set('lua.cache', 'v1')
        Cache.JsonSet('lua.json', 'k', '7')
        local out = Cache.Get('lua.cache', 'd') .. ',' .. Cache.JsonGet('lua.json', 'k', 'd') .. ','
        Cache.JsonClear('lua.json')
        return out .. Cache.JsonGet('lua.json', 'k', 'gone'))"),
              "v1,7,gone");
    EXPECT_TRUE(Eval<bool>("return ResourceManager.instance == ResourceManager.instance"));
    // For an unknown path the id look-up answers -1, while the row look-up answers nil.
    EXPECT_TRUE(Eval<bool>("return ResourceManager.instance:Uri2Id('no/such/path') == -1"));
    EXPECT_TRUE(Eval<bool>("return ResourceManager.instance:GetResourceItem('no/such/path') == nil"));
}
TEST_F(ResApiTest, ResourceRowsReadTheirTextsAsStringsAndAreReadOnly)
{
    ResourceConfigItem row;
    row.id = 7;
    row.editorPath = "UI/Login.prefab";
    row.desc = "login";
    // Derives the name from editorPath, so it has to run after the path is set: "UI/Login.prefab"
    // gives "Login".
    row.parseName();
    Run(R"(
        function DescribeRow(row)
            return table.concat({ row.id, row.editorPath, row.name, row.desc, type(row.name), tostring(row) }, '|')
        end
        function RenameRow(row) row.name = 'other' end)");
    // The pointer to const is what the script receives, and assigning to a field through it raises
    // a Lua error. The native row still has its old name afterwards.
    const ResourceConfigItem* shown = &row;
    EXPECT_EQ(State().CallFunction<std::string>("DescribeRow", shown),
              "7|UI/Login.prefab|Login|login|string|id = 7,path = UI/Login.prefab,description = login");
    EXPECT_THROW(State().CallFunction("RenameRow", shown), lua::LuaException);
    EXPECT_EQ(row.name, "Login");
}
} // namespace
} // namespace hk::test
