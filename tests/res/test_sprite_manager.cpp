/*
 * Checks how SpriteManager turns a sprite name into a sprite and puts it on an image, a button or
 * a raw image. A name goes through the sprite2atlas table to a resource id, through the resources
 * table to an atlas path, and then into the atlas for the sprite itself. The fixture writes small
 * archives with one row for each way this chain can break, then initialises the resource registry
 * and the sprite manager in that order. Both are shared instances, so they are initialised again
 * for each test, and the captured log is cleared wherever a test needs to see only its own
 * messages.
 */
#include "engine/PngBytes.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/core/GameObject.h"
#include "res/ConfigArchive.h"
#include "res/ResourceManager.h"
#include "res/SpriteManager.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::Button;
using engine::GameObject;
using engine::Image;
using engine::RawImage;

// Ids 10, 11 and 12 give a loadable atlas, a file of another kind and a path that is in no
// archive. Id 77, which the sprite table uses, is left out on purpose.
const char* const RESOURCES = R"(<resources>
  <item id="10" editorPath="UIRes/common.spriteatlas" desc="common sprites"/>
  <item id="11" editorPath="UIRes/readme.txt" desc="not an atlas"/>
  <item id="12" editorPath="UIRes/gone.spriteatlas" desc="missing from the archive"/>
</resources>)";

// The second "ok" row points at id 11, which is no atlas, so a look-up of "ok" would fail if a
// later duplicate replaced the first row.
const char* const SPRITE2ATLAS = R"(<sprite2atlas>
  <item name="ok" resId="10"/>
  <item name="close" resId="10"/>
  <item name="ok" resId="11"/>
  <item name="notInAtlas" resId="10"/>
  <item name="orphan" resId="77"/>
  <item name="wrongKind" resId="11"/>
  <item name="lost" resId="12"/>
</sprite2atlas>)";

// A rect is x, y, width, height in texture pixels. "ok" covers x 2 to 4 and y 1 to 2, which fits
// inside the 6 by 4 texture.
const char* const COMMON_ATLAS = R"({"texture": "common.png", "sprites": [
    {"name": "ok", "rect": [2, 1, 3, 2]},
    {"name": "close", "rect": [0, 0, 2, 2]}]})";

class SpriteManagerTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        PutArchive("uires.bundle", {{"UIRes/common.png", test::PatternPng(6, 4)},
                                    {"UIRes/common.spriteatlas", COMMON_ATLAS},
                                    {"UIRes/readme.txt", "read me"}});
        // Both tables have to be in place before the two Init calls below. Clearing the log
        // between those calls leaves only what the sprite manager itself reports, such as the
        // duplicate key.
        PutConfig({{"resources.xml", RESOURCES}, {"sprite2atlas.bytes", SPRITE2ATLAS}});
        ResourceManager::instance().Init();
        log.Clear();
        mgr.Init();
    }

    SpriteManager& mgr = SpriteManager::instance();
};

TEST_F(SpriteManagerTest, ASpriteComesFromTheAtlasItsRowNamesAndTheAtlasIsLoadedOnce)
{
    // The table's duplicate row was reported when it loaded; the first row stands.
    EXPECT_TRUE(log.Contains("cfg has contains the same key,key:ok"));
    // Drops the duplicate-key report, so that the error count at the end covers the look-ups
    // alone.
    log.Clear();

    std::shared_ptr<engine::Sprite> ok = mgr.GetSprite("ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name(), "ok");
    EXPECT_EQ(ok->rect(), (engine::Rect{2, 1, 3, 2}));
    std::shared_ptr<engine::Sprite> close = mgr.GetSprite("close");
    ASSERT_TRUE(close);
    // One atlas object for both: the same texture, the same sprite on each look-up.
    EXPECT_EQ(close->texture(), ok->texture());
    EXPECT_EQ(mgr.GetSprite("ok"), ok);
    // Asking the resource registry for id 10 directly leads to the same sprite object, so the
    // atlas is shared beyond the sprite manager.
    EXPECT_EQ(ResourceManager::instance().Instantiate<engine::SpriteAtlas>(10)->GetSprite("close"), close);
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);
}

TEST_F(SpriteManagerTest, EachFailedLookUpNamesWhatWasMissing)
{
    // Each case lists its complete error output in order. "orphan" fails at the registry, so the
    // uri in the second message is empty; "lost" has a row, so its uri is filled in. "notInAtlas"
    // reaches a good atlas and returns null without an error.
    const struct
    {
        const char* name;
        std::vector<std::string> messages;
    } cases[] = {
        {"nothing", {"SpriteManager GetSprite Error, null == cfgItem, name: nothing"}},
        {"orphan",
         {"getResourceItem error, not contain id: 77",
          "Instantiate Error, uri:", "SpriteManager GetSprite Error, null == atlas, name: orphan"}},
        {"wrongKind", {"SpriteManager GetSprite Error, null == atlas, name: wrongKind"}},
        {"lost",
         {"Instantiate Error, uri:UIRes/gone.spriteatlas", "SpriteManager GetSprite Error, null == atlas, name: lost"}},
        {"notInAtlas", {}},
    };
    for (const auto& c : cases)
    {
        log.Clear();
        EXPECT_EQ(mgr.GetSprite(c.name), nullptr) << c.name;
        // Only entries of type Error are gathered, and the whole list is compared, so an extra,
        // missing or reordered error fails the case while other log types don't matter.
        std::vector<std::string> errors;
        for (const auto& entry : log.entries())
            if (entry.type == engine::LogType::Error)
                errors.push_back(entry.condition);
        EXPECT_EQ(errors, c.messages) << c.name;
    }
}

TEST_F(SpriteManagerTest, SettingAnImageOrAButtonsImageReplacesOrClearsItsSprite)
{
    GameObject* go = GameObject::Create("Ok");
    Image* image = go->AddComponent<Image>();
    mgr.SetSprite(image, "ok");
    EXPECT_EQ(image->sprite, mgr.GetSprite("ok"));
    // An unknown name clears the image rather than leaving the old sprite on it.
    mgr.SetSprite(image, "nothing");
    EXPECT_EQ(image->sprite, nullptr);
    EXPECT_TRUE(log.Contains("SpriteManager GetSprite Error, null == cfgItem, name: nothing"));

    Button* button = go->AddComponent<Button>();
    // The button overload works through targetGraphic, so the image has to be linked first.
    button->targetGraphic = image;
    mgr.SetSprite(button, "close");
    EXPECT_EQ(image->sprite, mgr.GetSprite("close"));

    // Nothing to set: reported, nothing changes.
    log.Clear();
    Button* bare = GameObject::Create("Bare")->AddComponent<Button>();
    mgr.SetSprite(bare, "close");
    // The cast picks the Image overload; a bare nullptr would be ambiguous between the pointer
    // overloads.
    mgr.SetSprite(static_cast<Image*>(nullptr), "close");
    EXPECT_TRUE(log.Contains("SpriteManager SetSprite Error, the button has no target image, name: close"));
    EXPECT_TRUE(log.Contains("SpriteManager SetSprite Error, null == image, name: close"));
    EXPECT_EQ(image->sprite, mgr.GetSprite("close"));
}

TEST_F(SpriteManagerTest, ARawImageGetsAFreshCopyOfTheSpritesPixelsEachTime)
{
    RawImage* raw = GameObject::Create("Raw")->AddComponent<RawImage>();
    mgr.SetSprite(raw, "ok");
    std::shared_ptr<engine::Texture2D> first = raw->texture;
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width(), 3);
    EXPECT_EQ(first->height(), 2);
    // Row by row from the rect's corner: x 2, 3, 4 at y 1, then the same at y 2, which makes 3 * 2
    // = 6 pixels.
    const std::vector<engine::Color32> expected = {test::PatternPixel(2, 1), test::PatternPixel(3, 1),
                                                   test::PatternPixel(4, 1), test::PatternPixel(2, 2),
                                                   test::PatternPixel(3, 2), test::PatternPixel(4, 2)};
    EXPECT_EQ(first->GetPixels32(), expected);

    mgr.SetSprite(raw, "ok");
    ASSERT_TRUE(raw->texture);
    // `first` still holds the earlier texture, so its address can't have been reused and a
    // different pointer really means a new object.
    EXPECT_NE(raw->texture, first);
    EXPECT_NE(raw->texture, mgr.GetSprite("ok")->texture());
    EXPECT_EQ(raw->texture->GetPixels32(), first->GetPixels32());
    // The copy is the raw image's own: changing it leaves the atlas as it was.
    raw->texture->SetPixels(0, 0, 1, 1, std::vector<engine::Color32>{{9, 9, 9, 9}});
    // Pixel (0, 0) of the copy came from (2, 1) of the atlas, the corner of the "ok" rect, so that
    // is where a shared texture would show the change.
    EXPECT_EQ(mgr.GetSprite("ok")->texture()->GetPixel(2, 1), test::PatternPixel(2, 1));

    // Unlike an Image, a raw image keeps its texture when the name is unknown.
    std::shared_ptr<engine::Texture2D> kept = raw->texture;
    mgr.SetSprite(raw, "nothing");
    EXPECT_EQ(raw->texture, kept);
}

TEST_F(SpriteManagerTest, WithoutTheTableNoSpriteIsFound)
{
    // The configuration is written again without sprite2atlas.bytes. SetUp had already loaded
    // "ok", so the null below also shows that a failed Init doesn't leave the earlier rows in use.
    AssetBundleMgr::instance().Reset();
    PutConfig({{"resources.xml", RESOURCES}});
    log.Clear();
    mgr.Init();
    EXPECT_GT(log.Count(engine::LogType::Error), 0u); // the table's own message
    log.Clear();
    EXPECT_EQ(mgr.GetSprite("ok"), nullptr);
    EXPECT_TRUE(log.Contains("SpriteManager GetSprite Error, null == cfgItem, name: ok"));
}
} // namespace
} // namespace hk
