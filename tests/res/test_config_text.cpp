/*
 * Checks when a ConfigText borrows its characters and when it holds a copy of its own. Rows read
 * through a ConfigFile view the text that the table keeps, while texts copied or moved out of a
 * row, and rows added from a caller's document, must stand on their own. The table tests therefore
 * take a text, destroy its source and only then compare the characters. The remaining tests leave
 * the table out: a row parsed alone has to own its texts, and a text can be assigned from a part
 * of itself.
 */
#include "res/ConfigArchive.h"
#include "res/ConfigFile.h"
#include "res/ConfigText.h"
#include "res/ResourceConfigItem.h"
#include "res/XMLUtil.h"

#include <gtest/gtest.h>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>

namespace hk
{
namespace
{
using ConfigTextTest = test::ConfigArchiveTest;

TEST_F(ConfigTextTest, ParsedTextsViewTheTableAndEveryOtherTextOwnsACopy)
{
    PutConfig({{"resources.xml", R"(<r><item id="1" editorPath="BaseRes/Panels/LongPanelName.prefab"
                                             desc="a description longer than a small buffer"/></r>)"}});
    // Held by pointer so that the table can be destroyed while the texts taken from it are still
    // in scope.
    auto table = std::make_unique<ConfigFile<ResourceConfigItem>>("resources");
    ResourceConfigItem* row = table->GetItem("1");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->editorPath.owned());
    EXPECT_FALSE(row->name.owned()); // derived: a part of the path's view
    EXPECT_EQ(row->name, "LongPanelName");

    // Handing on the row's view would tie the new text to the table's lifetime, so copying, moving
    // and assigning must each end in an owned text.
    ConfigText copy = row->editorPath;
    ConfigText moved = std::move(row->desc);
    ConfigText assigned;
    assigned = row->name;
    EXPECT_TRUE(copy.owned() && moved.owned() && assigned.owned());
    EXPECT_EQ(row->desc, "a description longer than a small buffer"); // a view is copied, not taken

    // The temporary string dies at the end of this statement, so the row has to take a copy
    // instead of a view.
    row->desc = std::string("assigned ") + "from a temporary";
    EXPECT_TRUE(row->desc.owned());
    // Built before the reset because the row goes with its table.
    const std::string text = row->ToString();

    // Every text taken or given survives the table.
    table.reset();
    EXPECT_EQ(copy, "BaseRes/Panels/LongPanelName.prefab");
    EXPECT_EQ(moved, "a description longer than a small buffer");
    EXPECT_EQ(assigned, "LongPanelName");
    EXPECT_EQ(text, "id = 1,path = BaseRes/Panels/LongPanelName.prefab,description = assigned from a temporary");
}

TEST_F(ConfigTextTest, ATableKeepsTheTextItWasParsedInAndCopiesTheTextsOfOtherDocuments)
{
    PutConfig({{"resources.xml", R"(<r><item id="1" editorPath="UI/Login.prefab" desc="a &amp; b"/></r>)"}});
    ConfigFile<ResourceConfigItem> table("resources");
    // The archive and the text it decoded go; the rows still read their texts.
    AssetBundleMgr::instance().Reset();
    const ResourceConfigItem* row = table.GetItem("1");
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->editorPath.owned());
    EXPECT_EQ(row->editorPath, "UI/Login.prefab");
    EXPECT_EQ(row->desc, "a & b");
    EXPECT_EQ(row->name, "Login");

    // A document added afterwards belongs to its caller: its texts are copied into the table.
    auto more = XMLUtil::getXMLFromString(R"(<r><item id="2" editorPath="UI/Shop.prefab" desc="shop"/></r>)");
    // Kept only as an address to compare with, since the characters go with the document.
    const char* foreign = more->document_element().first_child().attribute("editorPath").value();
    EXPECT_TRUE(table.InitFile(more.get()));
    more.reset();
    const ResourceConfigItem* added = table.GetItem("2");
    ASSERT_NE(added, nullptr);
    EXPECT_NE(added->editorPath.data(), foreign);
    EXPECT_EQ(added->editorPath, "UI/Shop.prefab");
    EXPECT_EQ(added->name, "Shop");
    EXPECT_EQ(added->desc, "shop");
    // Rows added later must leave the views of the earlier rows intact.
    EXPECT_EQ(table.GetItem("1")->editorPath, "UI/Login.prefab");
}

TEST(ConfigTextOwnedTest, ARowParsedOutsideATableOwnsItsTexts)
{
    pugi::xml_document doc;
    doc.load_string(R"(<item id="3" editorPath="UI/Login.prefab" desc=""/>)");
    ResourceConfigItem row;
    ASSERT_TRUE(row.Parse(doc.first_child()));
    EXPECT_TRUE(row.editorPath.owned());
    EXPECT_TRUE(row.name.owned());
    EXPECT_EQ(row.editorPath, "UI/Login.prefab");
    EXPECT_EQ(row.name, "Login");
    EXPECT_TRUE(row.desc.empty());
}

TEST(ConfigTextOwnedTest, AssigningAPartOfItselfKeepsTheText)
{
    ConfigText text = "BaseRes/Panel.prefab";
    // The source lies inside the text being replaced, so its characters must survive the
    // assignment. Skipping the 8 characters of "BaseRes/" leaves "Panel.prefab".
    text = text.view().substr(8);
    EXPECT_EQ(text, "Panel.prefab");
    text.AssignPartOf(text, text.view().substr(0, 5));
    EXPECT_EQ(text, "Panel");
    // An owned text is taken by a move and leaves its source empty, whereas a moved view is copied
    // and stays readable.
    ConfigText other = std::move(text);
    EXPECT_EQ(other, "Panel");
    EXPECT_TRUE(text.empty());
    other = "";
    EXPECT_FALSE(other.owned());
    EXPECT_EQ(other.size(), 0u);
}
} // namespace
} // namespace hk
