// The widget tools on a template's binder, and pointer callbacks through the real event
// system: device events go into Input, the frame's pointer pass delivers them.

#include "engine/InputFixture.h"
#include "engine/anim/Animation.h"
#include "engine/assets/Prefab.h"
#include "engine/core/SceneLoader.h"
#include "engine/input/EventSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "res/ResRegistration.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"
#include "ui/AnimationEventTrigger.h"
#include "ui/EventListen.h"
#include "ui/PanelMgr.h"
#include "ui/UGUITool.h"
#include "ui/WidgetRegistration.h"

#include <gmock/gmock.h>
#include <sstream>

namespace hk::test
{
namespace
{
using namespace hk::engine;
using ::testing::ElementsAre;

// A dialog whose binder names its widgets; the slider keeps a listener of its own.
const char* DIALOG = R"({"object": {"name": "Dialog", "components": [
    {"type": "PrefabBinder", "fields": {
        "itemNames": ["title", "ok", "name", "mode", "sound", "volume", "logo"],
        "itemObjs": [{"path": "Title", "component": "Text"}, {"path": "Ok", "component": "Button"},
                     {"path": "Name", "component": "InputField"}, {"path": "Mode", "component": "Dropdown"},
                     {"path": "Sound", "component": "Toggle"}, {"path": "Volume", "component": "Slider"},
                     {"path": "Logo", "component": "Image"}]}}],
    "children": [
        {"name": "Title", "components": [{"type": "Text", "fields": {"text": "old"}}]},
        {"name": "Ok", "components": [{"type": "Image"}, {"type": "Button"}]},
        {"name": "Name", "components": [{"type": "InputField"}]},
        {"name": "Mode", "components": [{"type": "Dropdown", "fields": {"options": ["a", "b", "c"]}}]},
        {"name": "Sound", "components": [{"type": "Toggle"}]},
        {"name": "Volume", "components": [{"type": "Slider", "fields": {
            "onValueChanged": [{"target": "Sound", "method": "SetIsOn", "argument": true}]}}]},
        {"name": "Logo", "components": [{"type": "Image", "fields": {"color": [1, 0, 0, 1]}}]}]}})";

// A callback's value as the tests note it.
template <class V> std::string Str(const V& value)
{
    if constexpr (std::is_same_v<V, GameObject*>)
        return value ? value->name() : "null";
    else if constexpr (std::is_same_v<V, std::string>)
        return value;
    else if constexpr (std::is_same_v<V, bool>)
        return value ? "1" : "0";
    else
    {
        std::ostringstream out;
        out << value;
        return out.str();
    }
}

class WidgetToolsTest : public PointerTest
{
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        RegisterResComponents();
        m_template = SceneLoader::LoadTemplateText(DIALOG, "Dialog.prefab");
        GameObject* dialog = m_template->Instantiate();
        binder = dialog->GetComponent<PrefabBinder>();
        log.Clear();
    }
    template <class W> W* Widget(const char* name) const { return binder->GetObj<W>(name); }

    std::unique_ptr<Prefab> m_template;
    PrefabBinder* binder = nullptr;
    std::vector<std::string> seen;
};

TEST_F(WidgetToolsTest, ButtonsAndInputFieldsGatherListenersTheOthersKeepTheLastOne)
{
    EXPECT_EQ(UGUITool::SetText(binder, "title", "Hello"), Widget<Text>("title"));
    EXPECT_EQ(Widget<Text>("title")->text, "Hello");

    auto note = [this](std::string tag) { return [this, tag](auto value) { seen.push_back(tag + Str(value)); }; };
    Button* ok = UGUITool::SetButton(binder, "ok", note("first "));
    ASSERT_EQ(ok, Widget<Button>("ok"));
    UGUITool::SetButton(binder, "ok", note("second "));
    UGUITool::SetButton(binder, "ok", nullptr); // an empty callback does nothing
    ok->Press();
    EXPECT_THAT(seen, ElementsAre("first Ok", "second Ok"));
    seen.clear();

    UGUITool::SetInputField(binder, "name", note("a "));
    UGUITool::SetInputField(binder, "name", note("b "));
    Widget<InputField>("name")->onEndEdit.Invoke("Ada");
    EXPECT_THAT(seen, ElementsAre("a Ada", "b Ada"));
    seen.clear();

    UGUITool::SetDropDown(binder, "mode", note("first "));
    EXPECT_NE(UGUITool::SetDropDown(binder, "mode", note("mode ")), nullptr);
    Widget<Dropdown>("mode")->SetValue(2);
    UGUITool::SetToggle(binder, "sound", note("first "));
    UGUITool::SetToggle(binder, "sound", note("sound "));
    Widget<Toggle>("sound")->SetIsOn(true);
    UGUITool::SetSlider(binder, "volume", note("first "));
    UGUITool::SetSlider(binder, "volume", note("volume "));
    Widget<Toggle>("sound")->SetIsOnWithoutNotify(false);
    Widget<Slider>("volume")->SetValue(0.5f);
    EXPECT_THAT(seen, ElementsAre("mode 2", "sound 1", "sound 1", "volume 0.5"))
        << "the slider's stored listener stays and runs first: it turned the toggle on again";
    EXPECT_EQ(log.Count(LogType::Error), 0u);
}

TEST_F(WidgetToolsTest, AMissingOrWronglyTypedWidgetIsTheOperationsMessageAndNothingElse)
{
    struct Case
    {
        const char* message;
        std::function<bool()> call; // true when the operation returned a widget
    };
    const std::string name = "nothing";
    const std::vector<Case> cases = {
        {"SetText Error, obj is null: nothing", [&] { return UGUITool::SetText(binder, name, "x") != nullptr; }},
        {"SetButton Error, obj is null: nothing",
         [&] { return UGUITool::SetButton(binder, name, [](GameObject*) {}) != nullptr; }},
        {"SetInputField Error, obj is null: nothing",
         [&] { return UGUITool::SetInputField(binder, name, [](std::string) {}) != nullptr; }},
        {"SetDropDown Error, obj is null: nothing",
         [&] { return UGUITool::SetDropDown(binder, name, [](int) {}) != nullptr; }},
        {"SetToggle Error, obj is null: nothing",
         [&] { return UGUITool::SetToggle(binder, name, [](bool) {}) != nullptr; }},
        {"SetSlider Error, obj is null: nothing",
         [&] { return UGUITool::SetSlider(binder, name, [](float) {}) != nullptr; }},
        {"SetText Error, obj is null: nothing", [&] { return UGUITool::SetText(nullptr, name, "x") != nullptr; }},
    };
    for (const Case& c : cases)
    {
        log.Clear();
        EXPECT_FALSE(c.call()) << c.message;
        ASSERT_EQ(log.entries().size(), 1u) << c.message;
        EXPECT_EQ(log.entries()[0].condition, c.message);
        EXPECT_EQ(log.entries()[0].type, LogType::Error);
    }

    // A name registered for an image: the binder's message, then the operation's; the image
    // keeps what it had.
    log.Clear();
    EXPECT_EQ(UGUITool::SetText(binder, "logo", "x"), nullptr);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].condition, "PrefabBinder GetObj name = logo");
    EXPECT_EQ(log.entries()[1].condition, "SetText Error, obj is null: logo");
    EXPECT_EQ(Widget<Image>("logo")->color, (Color{1, 0, 0, 1}));
}

// The same from scripts: Lua functions as callbacks, and the trigger that hands animation
// events to a script.
TEST_F(WidgetToolsTest, ScriptsBindWidgetsPointerCallbacksAndAnimationEvents)
{
    lua::LuaState state;
    RegisterScriptApi(state);
    RegisterWidgetComponents();
    GameObject* canvas = MakeCanvas();
    GameObject* pad = MakeImage("Pad", canvas, 0, 0, 50, 50);
    GameObject* actor = GameObject::Create("Actor");
    auto* trigger = actor->AddComponent<AnimationEventTrigger>();
    state.DoString(R"(
        Seen = {}
        local function note(text) Seen[#Seen + 1] = text end
        function Bind(binder, pad, trigger)
            UGUITool.SetButton(binder, 'ok', function(go) note('clicked ' .. go.name) end)
            note(UGUITool.SetText(binder, 'title', 'Hi').text)
            note(tostring(UGUITool.SetSlider(binder, 'missing', function() end)))
            PanelMgr.instance:AddClickDown(pad, function(p) note('down ' .. p.x .. ',' .. p.y) end)
            PanelMgr.instance:AddClickUp(pad, Engine.Action_Vector2(function(p) note('up ' .. p.x) end))
            PanelMgr.instance:AddClick(pad, function() note('click') end)
            trigger.aniEvent = function(msg) note('event ' .. msg) end
            note(tostring(trigger.aniEvent ~= nil))
        end
        function Take() local s = table.concat(Seen, '; ') Seen = {} return s end)");
    state.GetFunction("Bind")->Call<void>(binder, pad, trigger);
    EXPECT_EQ(state.GetFunction("Take")->Call<std::string>(), "Hi; nil; true");
    EXPECT_TRUE(log.Contains("SetSlider Error, obj is null: missing"));

    Widget<Button>("ok")->Press();
    Tap(20, 30);
    auto* animation = actor->AddComponent<Animation>();
    std::string error;
    animation->clip = AnimationClip::Parse(
        "wave", R"({"length": 1, "events": [{"time": 0.5, "function": "AniMsgStr", "text": "half"}]})", error);
    animation->Play();
    Frames(30);
    EXPECT_EQ(state.GetFunction("Take")->Call<std::string>(), "clicked Ok; down 20,30; up 20; click; event half");

    state.DoString("function Clear(trigger) trigger.aniEvent = nil end");
    state.GetFunction("Clear")->Call<void>(trigger);
    EXPECT_FALSE(trigger->aniEvent);
    trigger->AniMsgStr("unheard");
    EXPECT_EQ(state.GetFunction("Take")->Call<std::string>(), "");
}

// Pointer callbacks set through the panel manager, driven by device events.
class PointerCallbackTest : public PointerTest
{
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        GameObject* canvas = MakeCanvas();
        pad = MakeImage("Pad", canvas, 100, 100, 50, 50);
    }
    static PanelMgr& Mgr() { return PanelMgr::instance(); }
    std::function<void(Vector2)> Note(const char* what)
    {
        return [this, what](Vector2 p) { seen.push_back(std::string(what) + " " + Str(p.x) + "," + Str(p.y)); };
    }

    GameObject* pad = nullptr;
    std::vector<std::string> seen;
};

TEST_F(PointerCallbackTest, EachKindGetsThePointersScreenPositionAndALaterCallbackReplacesTheEarlier)
{
    Mgr().AddClick(pad, [this] { seen.push_back("first click"); });
    Mgr().AddClick(pad, [this] { seen.push_back("click"); });
    Mgr().AddClickDown(pad, Note("down"));
    Mgr().AddClickUp(pad, Note("up"));
    Mgr().AddClickMove(pad, Note("move"));
    Mgr().AddClickExit(pad, Note("exit"));
    EXPECT_EQ(pad->GetComponents<EventListen>().size(), 1u) << "one listener serves every kind";

    SendMouseMove(110, 120);
    Frames(1);
    SendMouseButton(112, 121, true);
    Frames(1);
    SendMouseButton(113, 122, false);
    Frames(1);
    SendMouseMove(300, 300);
    Frames(1);
    EXPECT_THAT(seen, ElementsAre("move 110,120", "move 112,121", "down 112,121", "move 113,122", "up 113,122", "click",
                                  "exit 300,300"));

    // A release away from the pad: up, but no click.
    seen.clear();
    SendMouseButton(120, 120, true);
    Frames(1);
    SendMouseButton(10, 10, false);
    Frames(1);
    EXPECT_THAT(seen, ElementsAre("move 120,120", "down 120,120", "exit 10,10", "up 10,10"));
}

TEST_F(PointerCallbackTest, WithoutAClickCallbackATapStillReportsDownAndUp)
{
    Mgr().AddClickDown(pad, Note("down"));
    Mgr().AddClickUp(pad, Note("up"));
    Tap(125, 125);
    EXPECT_THAT(seen, ElementsAre("down 125,125", "up 125,125"));
    EXPECT_EQ(log.Count(LogType::Error) + log.Count(LogType::Exception), 0u);
}
} // namespace
} // namespace hk::test
