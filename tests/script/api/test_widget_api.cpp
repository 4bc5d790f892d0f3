// The widgets, sprites and SpriteManager as scripts see them.

#include "engine/PngBytes.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "res/ConfigArchive.h"
#include "res/ResourceManager.h"
#include "res/SpriteManager.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaTestSupport.h"

namespace hk::test
{
namespace
{
using namespace hk::engine;

// Tests how scripts use the engine's widgets and SpriteManager. WidgetApiTest loads the scene
// below, and its scripts record what their listeners receive in a Lua table, which Seen() joins
// into one string, so a single comparison covers both values and order. SpriteManagerApiTest
// builds an archive and config files instead, and checks sprites fetched and set by name. Both
// register the engine API before the widget API and close the Lua state before the objects behind
// it are torn down.
const char* const SCENE = R"({"objects": [
  {"name": "Ok", "components": [{"type": "Image"}, {"type": "Button", "fields": {"targetGraphic": "Ok",
     "onClick": [{"target": "Marker", "method": "SetActive", "argument": false}]}}]},
  {"name": "Marker"},
  {"name": "Music", "components": [{"type": "Toggle"}]},
  {"name": "Volume", "components": [{"type": "Slider", "fields": {"maxValue": 10}}]},
  {"name": "Name", "components": [{"type": "InputField"}]},
  {"name": "Quality", "components": [{"type": "Dropdown", "fields": {"options": ["low", "high"]}}]},
  {"name": "Title", "components": [{"type": "Text", "fields": {"text": "Hello"}}]},
  {"name": "Photo", "components": [{"type": "RawImage"}]}
]})";

class WidgetApiTest : public LuaTest
{
protected:
    WidgetApiTest()
    {
        // Scene objects are found through static calls such as GameObject::Find, so they are
        // shared by the whole process. Resetting here and in the destructor keeps one test's
        // objects out of the next.
        Runtime::Reset();
        RegisterEngineApi(lua);
        RegisterWidgetApi(lua);
        // Later tests rely on details of this scene: the stored onClick of "Ok" deactivates
        // "Marker", "Volume" has a maximum of 10, and "Quality" has two options.
        SceneLoader::LoadSceneText(SCENE, "scene.json");
        // The helpers are globals because every Run is a chunk of its own and locals would be
        // lost. note looks up seen at each call, so a test can start afresh by assigning an empty
        // table.
        Run(R"(
            local Engine = Engine
            function widget(name, type) return Engine.GameObject.Find(name):GetComponent(type) end
            seen = {}
            function note(...) local parts = {} for i, v in ipairs({...}) do parts[i] = tostring(v) end
                seen[#seen + 1] = table.concat(parts, " ") end
        )");
    }
    ~WidgetApiTest() override
    {
        // The lua member would otherwise be destroyed after this body, when the runtime has
        // already been reset. Closing it here releases the scripts' references while the scene
        // still exists.
        lua.Close();
        Runtime::Reset();
    }

    std::string Seen() { return Eval<std::string>("return table.concat(seen, ', ')"); }
};

TEST_F(WidgetApiTest, AButtonsRunTimeListenersAreLuaFunctionsAndItsStoredOnesStay)
{
    // first is kept in a global because RemoveListener needs the same function value later. The
    // third listener is wrapped in Engine.Action to show that it is accepted like a plain
    // function.
    Run(R"(
        ok = widget('Ok', 'Button')
        first = function() note('first') end
        ok.onClick:AddListener(first)
        ok.onClick:AddListener(function() note('second') end)
        ok.onClick:AddListener(Engine.Action(function() note('action') end))
        ok:Press()
    )");
    EXPECT_EQ(Seen(), "first, second, action");
    EXPECT_FALSE(GameObject::Find("Ok")->GetComponent<Button>()->onClick.persistentListeners().empty());
    // The stored listener only deactivates Marker; Find gives null because it passes over inactive
    // objects.
    EXPECT_EQ(GameObject::Find("Marker"), nullptr); // the stored listener ran first

    // The second removal must report false, since the function is no longer in the list.
    Run("seen = {} assert(ok.onClick:RemoveListener(first)) assert(not ok.onClick:RemoveListener(first)) ok:Press()");
    EXPECT_EQ(Seen(), "second, action");
    // RemoveAllListeners drops the run-time listeners only. The stored one remains, as the count
    // of 1 below confirms, but it writes nothing to seen.
    Run("seen = {} ok.onClick:RemoveAllListeners() ok.onClick:Invoke()");
    EXPECT_EQ(Seen(), "");
    EXPECT_EQ(Eval<int>("return ok.onClick:GetPersistentEventCount()"), 1);
    // A button that is not interactable refuses the press and says so through its return value.
    EXPECT_TRUE(Eval<bool>("ok.interactable = false return ok:Press() == false and not ok:IsInteractable()"));
}

TEST_F(WidgetApiTest, ValueWidgetsPassTheirNewValueToLua)
{
    // The locals live only in this chunk, so the final values are saved in the global result for
    // the checks below. Type is expected to raise both onValueChanged and onEndEdit.
    Run(R"(
        local music, volume = widget('Music', 'Toggle'), widget('Volume', 'Slider')
        local name, quality = widget('Name', 'InputField'), widget('Quality', 'Dropdown')
        music.onValueChanged:AddListener(function(on) note('music', on) end)
        volume.onValueChanged:AddListener(function(v) note('volume', v) end)
        name.onValueChanged:AddListener(function(t) note('typed', t) end)
        name.onEndEdit:AddListener(function(t) note('name', t) end)
        quality.onValueChanged:AddListener(function(i) note('quality', i) end)
        music.isOn = true
        volume.value = 25
        name:Type('Ann')
        quality.value = 1
        music:SetIsOnWithoutNotify(false)
        result = { music.isOn, volume.value, name.text, quality.value, #quality.options }
    )");
    // The slider's 25 is limited to its maximum before the listener hears of it, hence "volume
    // 10". Music appears once because SetIsOnWithoutNotify tells no listener.
    EXPECT_EQ(Seen(), "music true, volume 10, typed Ann, name Ann, quality 1");
    // The silent change must still take effect: the toggle is off although the last notification
    // said true.
    EXPECT_FALSE(Eval<bool>("return result[1]"));
    EXPECT_EQ(Eval<float>("return result[2]"), 10.0f);
    EXPECT_EQ(Eval<std::string>("return result[3]"), "Ann");
    EXPECT_EQ(Eval<int>("return result[4]"), 1);
    EXPECT_EQ(Eval<int>("return result[5]"), 2);
}

TEST_F(WidgetApiTest, LabelsAndGraphicsReadAndWriteTheirFields)
{
    // The colour table leaves out a, to show that a missing alpha is filled in as 1.
    Run(R"(
        title = widget('Title', 'Text')
        before = title.text
        title.text = 'Bye'
        title.color = { r = 1, g = 0.5, b = 0 }
        color = title.color
    )");
    EXPECT_EQ(Eval<std::string>("return before"), "Hello");
    EXPECT_EQ(GameObject::Find("Title")->GetComponent<Text>()->text, "Bye");
    EXPECT_EQ(GameObject::Find("Title")->GetComponent<Text>()->color, (Color{1.0f, 0.5f, 0.0f, 1.0f}));
    EXPECT_EQ(Eval<float>("return color.g"), 0.5f);
    // Two separate look-ups must compare equal in Lua when they lead to the same component.
    EXPECT_TRUE(Eval<bool>("return widget('Ok', 'Button').image == widget('Ok', 'Image')"));
}

TEST_F(WidgetApiTest, AFailingLuaListenerIsLoggedAndTheNextStillRuns)
{
    // The error must stay inside the event. If it reached Run, DoString would throw and the test
    // would fail before its checks.
    Run(R"(
        ok = widget('Ok', 'Button')
        ok.onClick:AddListener(function() error('listener broke') end)
        ok.onClick:AddListener(function() note('after') end)
        ok:Press()
    )");
    EXPECT_EQ(Seen(), "after");
    EXPECT_TRUE(log.Contains("listener broke"));
}

TEST_F(WidgetApiTest, AnEventKeptAfterItsWidgetIsGoneFailsClearly)
{
    // The global keeps the event but does not keep the widget alive. DestroyImmediate takes effect
    // at once, so the next use must raise a Lua error instead of reaching a destroyed object.
    Run("event = widget('Ok', 'Button').onClick");
    Object::DestroyImmediate(GameObject::Find("Ok"));
    EXPECT_NE(ErrorOf("event:AddListener(function() end)").find("the widget of this event has been destroyed"),
              std::string::npos);
}

// Builds on the archive fixture and not on LuaTest, so it holds a Lua state of its own and
// registers the APIs itself.
class SpriteManagerApiTest : public ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        // A 4 by 4 picture and an atlas that cuts one sprite from it: "ok", starting at (1, 1), 2
        // wide and 3 high.
        PutArchive("uires.bundle",
                   {{"UIRes/common.png", PatternPng(4, 4)},
                    {"UIRes/common.spriteatlas",
                     R"({"texture": "common.png", "sprites": [{"name": "ok", "rect": [1, 1, 2, 3]}]})"}});
        // The name resolves in steps: "ok" leads to resource 10 in the second file, resource 10 to
        // the atlas path in the first, and the atlas names its picture.
        PutConfig({{"resources.xml", R"(<r><item id="10" editorPath="UIRes/common.spriteatlas"/></r>)"},
                   {"sprite2atlas.bytes", R"(<r><item name="ok" resId="10"/></r>)"}});
        ResourceManager::instance().Init();
        RegisterEngineApi(lua);
        RegisterWidgetApi(lua);
        GameObject* go = GameObject::Create("Ok");
        go->AddComponent<Image>();
        // The button draws through the Image on the same object, which is where a sprite set on
        // the button must show up.
        go->AddComponent<Button>()->targetGraphic = go->GetComponent<Image>();
        go->AddComponent<RawImage>();
    }
    void TearDown() override
    {
        // Closed before the base class tears down, since the lua member itself lives on until the
        // fixture is destroyed.
        lua.Close();
        ConfigArchiveTest::TearDown();
    }

    lua::LuaState lua;
};

TEST_F(SpriteManagerApiTest, ScriptsSetSpritesByNameOnImagesButtonsAndRawImages)
{
    // The steps build on each other: the button's sprite lands on the Image, an unknown name then
    // empties that Image, and a direct assignment fills it again. Each outcome goes to a numbered
    // slot of result.
    lua.DoString(R"(
        local Engine = Engine
        local go = Engine.GameObject.Find('Ok')
        local mgr = SpriteManager.instance
        mgr:Init()
        local sprite = mgr:GetSprite('ok')
        result = { sprite.name, sprite.rect.width, sprite.rect.height, sprite.texture.width }
        local image = go:GetComponent('Image')
        mgr:SetSprite(go:GetComponent('Button'), 'ok')
        result[5] = image.sprite == sprite
        mgr:SetSprite(image, 'missing')
        result[6] = image.sprite == nil
        image.sprite = sprite
        result[7] = image.sprite.name
        local raw = go:GetComponent('RawImage')
        mgr:SetSprite(raw, 'ok')
        result[8] = raw.texture.width .. 'x' .. raw.texture.height
        assert(mgr:GetSprite('missing') == nil)
    )");
    // tostring makes every slot a string, so numbers and booleans can be compared in the same way.
    auto result = [&](int i) { return lua.DoString("return tostring(result[" + std::to_string(i) + "])")[0]; };
    EXPECT_EQ(result(1), lua::LuaValue("ok"));
    EXPECT_EQ(result(2), lua::LuaValue("2"));
    EXPECT_EQ(result(3), lua::LuaValue("3"));
    // The sprite's texture is the whole 4 by 4 sheet, not the cut-out part.
    EXPECT_EQ(result(4), lua::LuaValue("4"));
    EXPECT_EQ(result(5), lua::LuaValue("true"));
    EXPECT_EQ(result(6), lua::LuaValue("true"));
    EXPECT_EQ(result(7), lua::LuaValue("ok"));
    // A RawImage shows a texture and not a sprite, so it gets one of the sprite's own size, 2 by
    // 3.
    EXPECT_EQ(result(8), lua::LuaValue("2x3"));
    auto* raw = GameObject::Find("Ok")->GetComponent<RawImage>();
    ASSERT_TRUE(raw->texture);
    // The first pixel of the cut texture must be pixel (1, 1) of the sheet, which proves the
    // position of the cut as well as its size.
    EXPECT_EQ(raw->texture->GetPixel(0, 0), PatternPixel(1, 1));
    EXPECT_TRUE(log.Contains("SpriteManager GetSprite Error, null == cfgItem, name: missing"));
}
} // namespace
} // namespace hk::test
