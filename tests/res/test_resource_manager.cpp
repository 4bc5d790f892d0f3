/*
 * Checks how resources are found by id or path and turned into objects, and how a PrefabBinder
 * finds the parts of a copied prefab. The fixture stores the assets and the resource table first
 * and only then calls Init, which reads that table. A request then goes from an id or path through
 * its row to the asset: a prefab gives a new scene object, while a text asset is shared. The
 * manager is a singleton, so each test loads it again in SetUp.
 */
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/ui/Canvas.h"
#include "res/ConfigArchive.h"
#include "res/PrefabBinder.h"
#include "res/ResRegistration.h"
#include "res/ResourceManager.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::GameObject;
using engine::LogType;

// Rows 1 and 3 share a path, row 4 names an asset that no archive holds, and row 5 has no path.
// Row 6 leads to the prefab with uneven lists.
const char* const RESOURCES = R"(<resources>
  <item id="1" editorPath="BaseRes/Panel.prefab" desc="the panel"/>
  <item id="2" editorPath="BaseRes/readme.txt" desc="notes"/>
  <item id="3" editorPath="BaseRes/Panel.prefab" desc="the panel again"/>
  <item id="4" editorPath="BaseRes/missing.prefab"/>
  <item id="5" desc="no path"/>
  <item id="6" editorPath="BaseRes/Uneven.prefab"/>
</resources>)";

// The entries of itemObjs are paths inside the prefab: a child by name, a child together with the
// component wanted from it, and a dot for the object itself.
const char* const PANEL = R"({"object": {"name": "Panel",
  "components": [{"type": "PrefabBinder", "fields": {
    "itemNames": ["title", "canvas", "self"],
    "itemObjs": ["Title", {"path": "Body", "component": "Canvas"}, "."]}}],
  "children": [{"name": "Title"}, {"name": "Body", "components": [{"type": "Canvas"}]}]}})";

// Three names meet two objects, and the name a occurs twice, so one prefab causes both kinds of
// binder error.
const char* const UNEVEN = R"({"object": {"name": "Uneven",
  "components": [{"type": "PrefabBinder", "fields": {"itemNames": ["a", "a", "b"], "itemObjs": [".", "Child"]}}],
  "children": [{"name": "Child"}]}})";

class ResourceManagerTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        // The order matters: the component types and the archives have to be in place before Init
        // and the first instantiation use them. The log is cleared before Init and not after it,
        // because the first test counts what Init itself reports.
        ConfigArchiveTest::SetUp();
        RegisterResComponents();
        PutArchive(
            "baseres.bundle",
            {{"BaseRes/Panel.prefab", PANEL}, {"BaseRes/readme.txt", "read me"}, {"BaseRes/Uneven.prefab", UNEVEN}});
        PutConfig({{"resources.xml", RESOURCES}});
        log.Clear();
        mgr.Init();
    }

    ResourceManager& mgr = ResourceManager::instance();
};

TEST_F(ResourceManagerTest, IdsAndPathsMapBothWaysAndTheFirstRowOwnsAPath)
{
    ASSERT_NE(mgr.GetResourceItem(2), nullptr);
    EXPECT_EQ(mgr.GetResourceItem(2)->editorPath, "BaseRes/readme.txt");
    EXPECT_EQ(mgr.GetResourceItem(2)->name, "readme");
    EXPECT_EQ(mgr.GetResourceItem("BaseRes/readme.txt"), mgr.GetResourceItem(2));
    // Row 3 names the same path but does not take it over. It can still be reached by its id, so
    // only the way from path to id is decided by the first row.
    EXPECT_EQ(mgr.Uri2Id("BaseRes/Panel.prefab"), 1);
    EXPECT_EQ(mgr.GetResourceItem(3)->desc, "the panel again");
    // One entry is for the path shared by rows 1 and 3, the other for row 5 without a path. The
    // first is a plain log line and not an error.
    EXPECT_EQ(log.entries().size(), 2u);
    EXPECT_TRUE(log.Contains("name not be same, BaseRes/Panel.prefab"));
    EXPECT_EQ(log.entries()[0].type, LogType::Log);
    EXPECT_TRUE(log.Contains("resource item has no editorPath, id: 5"));
    EXPECT_NE(mgr.GetResourceItem(5), nullptr);
    // Row 5 is kept under its id, but its empty path is not entered as a path to search by.
    EXPECT_EQ(mgr.GetResourceItem(""), nullptr);
}

TEST_F(ResourceManagerTest, UnknownPathsAreSilentAndUnknownIdsAreReported)
{
    log.Clear();
    // A path may be asked for just to see whether it is known, so -1 or null is the whole answer.
    // An id that no row has is logged, here and in FreeResource.
    EXPECT_EQ(mgr.Uri2Id("BaseRes/nothing.prefab"), -1);
    EXPECT_EQ(mgr.GetResourceItem("BaseRes/nothing.prefab"), nullptr);
    EXPECT_TRUE(log.entries().empty());

    EXPECT_EQ(mgr.GetResourceItem(99), nullptr);
    EXPECT_TRUE(log.Contains("getResourceItem error, not contain id: 99"));
    log.Clear();
    mgr.FreeResource(98, true);
    EXPECT_TRUE(log.Contains("getResourceItem error, not contain id: 98"));
}

TEST_F(ResourceManagerTest, ATemplateGivesANewSceneObjectEachTime)
{
    log.Clear();
    // One copy is asked for by id and the other by path. Both have the name Panel(Clone), and the
    // search by name further down gives the first.
    GameObject* first = mgr.InstantiateGameObject(1);
    GameObject* second = mgr.Instantiate<GameObject>(std::string("BaseRes/Panel.prefab"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->name(), "Panel(Clone)");
    EXPECT_EQ(first->transform()->parent(), nullptr);
    EXPECT_TRUE(first->activeInHierarchy());
    EXPECT_EQ(GameObject::Find("Panel(Clone)"), first);
    // Both copies come from one cached template.
    EXPECT_EQ(mgr.Instantiate<engine::TemplateAsset>(1), mgr.Instantiate<engine::TemplateAsset>(3));
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(ResourceManagerTest, AnyOtherAssetIsTheSameSharedObject)
{
    log.Clear();
    std::shared_ptr<engine::TextAsset> text = mgr.Instantiate<engine::TextAsset>(2);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "read me");
    EXPECT_EQ(mgr.Instantiate<engine::TextAsset>(std::string("BaseRes/readme.txt")), text);
    // An asset of another kind than asked for is none, without a message.
    EXPECT_EQ(mgr.Instantiate<engine::TextAsset>(1), nullptr);
    // The text asset exists, but a game object was asked for. A mismatch of kind gives null and
    // leaves the error count at zero, unlike an asset that cannot be loaded.
    EXPECT_EQ(mgr.Instantiate<GameObject>(2), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(ResourceManagerTest, WhatCannotBeLoadedIsReported)
{
    // Row 4 exists, so its path can be named in the message. For id 77 there is no row: the lookup
    // reports the id first, and the second message ends with an empty path.
    EXPECT_EQ(mgr.InstantiateGameObject(4), nullptr);
    EXPECT_TRUE(log.Contains("Instantiate Error, uri:BaseRes/missing.prefab"));
    log.Clear();
    EXPECT_EQ(mgr.InstantiateGameObject(77), nullptr);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].condition, "getResourceItem error, not contain id: 77");
    EXPECT_EQ(log.entries()[1].condition, "Instantiate Error, uri:");
}

TEST_F(ResourceManagerTest, ASecondInitReloadsTheTableWithoutFalseDuplicates)
{
    log.Clear();
    mgr.Init();
    EXPECT_NE(mgr.GetResourceItem(2), nullptr);
    EXPECT_EQ(mgr.GetResourceItem("BaseRes/readme.txt"), mgr.GetResourceItem(2));
    EXPECT_EQ(mgr.Uri2Id("BaseRes/readme.txt"), 2);
    // The path of row 2 occurs once in the table, so a report about it could only come from
    // entries that the first Init left behind.
    EXPECT_FALSE(log.Contains("name not be same, BaseRes/readme.txt"));
}

TEST(ResourceConfigItemTest, TheNameIsTheFileNameWithoutItsExtension)
{
    struct Case
    {
        const char* path;
        const char* name;
    };
    // The name starts after the last slash and ends at the last dot behind it. In a/b.c/d the dot
    // belongs to a directory and is not cut at, archive.tar.gz loses only .gz, and a path ending
    // in a slash gives an empty name.
    for (const Case c : {Case{"a/b.c/d", "d"}, Case{"plain.txt", "plain"}, Case{"UI/Login.prefab", "Login"},
                         Case{"UI/archive.tar.gz", "archive.tar"}, Case{"noext", "noext"}, Case{"dir/", ""}})
    {
        ResourceConfigItem row;
        row.editorPath = c.path;
        // An old value has to be replaced even where the new name is empty, as for dir/.
        row.name = "stale";
        row.parseName();
        EXPECT_EQ(row.name, c.name) << c.path;
    }
    ResourceConfigItem row;
    row.id = 12;
    row.editorPath = "UI/Login.prefab";
    row.desc = "login";
    // The text lists id, path and description but not the derived name.
    EXPECT_EQ(row.ToString(), "id = 12,path = UI/Login.prefab,description = login");
    EXPECT_EQ(row.GetKey(), "12");
}

TEST_F(ResourceManagerTest, ABinderFindsTheCopysOwnParts)
{
    GameObject* panel = mgr.InstantiateGameObject(1);
    ASSERT_NE(panel, nullptr);
    auto* binder = panel->GetComponent<PrefabBinder>();
    ASSERT_NE(binder, nullptr);

    // Looked up in the copy itself, so the comparison would fail if the binder pointed into the
    // template or another copy.
    GameObject* title = panel->transform()->Find("Title")->gameObject();
    EXPECT_EQ(binder->GetObj("title"), title);
    EXPECT_EQ(binder->GetObj("self"), panel);
    EXPECT_EQ(binder->GetObj<engine::Canvas>("canvas"),
              panel->transform()->Find("Body")->GetComponent<engine::Canvas>());
    EXPECT_EQ(binder->GetObj(""), nullptr);
    EXPECT_EQ(binder->GetObj("nothing"), nullptr);
    // The lists became the lookup when the behaviour was created.
    EXPECT_TRUE(binder->itemNames.empty());
    EXPECT_TRUE(binder->itemObjs.empty());

    log.Clear();
    // The name is known, but Title has no Canvas, and this is reported. An unknown name gives null
    // without a message, so callers can probe for optional parts.
    EXPECT_EQ(binder->GetObj<engine::Canvas>("title"), nullptr);
    EXPECT_TRUE(log.Contains("PrefabBinder GetObj name = title"));
    log.Clear();
    EXPECT_EQ(binder->GetObj<engine::Canvas>("nothing"), nullptr);
    EXPECT_TRUE(log.entries().empty());

    // A destroyed part reads as none.
    engine::Object::DestroyImmediate(title);
    EXPECT_EQ(binder->GetObj("title"), nullptr);
}

TEST_F(ResourceManagerTest, ABinderKeepsTheFirstOfTwoNamesAndOnlyCompletePairs)
{
    log.Clear();
    GameObject* uneven = mgr.InstantiateGameObject(6);
    ASSERT_NE(uneven, nullptr);
    auto* binder = uneven->GetComponent<PrefabBinder>();
    // The first a is paired with the dot, the object itself. The second a would be Child and is
    // dropped, and b has no partner in the shorter list.
    EXPECT_EQ(binder->GetObj("a"), uneven);
    EXPECT_EQ(binder->GetObj("b"), nullptr);
    std::vector<std::string> errors;
    for (const test::LogEntry& e : log.entries())
        if (e.type == LogType::Error)
            errors.push_back(e.condition);
    // The difference in number is reported before the pairs are gone through. The message carries
    // the name with (Clone), so the copy was already renamed when its binder was set up.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          "PrefabBinder items differ in number, names = 3, objs = 2, name = Uneven(Clone)",
                          "PrefabBinder duplicate item name = a",
                      }));
}
} // namespace
} // namespace hk
