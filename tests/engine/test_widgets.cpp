/*
 * Runs UI widgets through scenes written as JSON and checks which listeners they call, in what
 * order and with what argument. Receiver methods, bound by name in the scene, and listeners added
 * at run time write to one shared journal; TakeJournal hands it over and empties it, so a check
 * sees what happened since the last one. A test loads a scene, finds widgets by path, acts on them
 * as the player or as code, and compares the journal. Receiver and its methods must be registered
 * before a scene that names them is loaded, which the fixture does.
 */
#include "EngineFixture.h"
#include "engine/assets/Prefab.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/SceneFormatError.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace hk::test
{
namespace
{
using namespace hk::engine;

// What the stored listeners of the tests call; every call is journaled.
class Receiver : public Behaviour
{
public:
    void Hit() { Note("Hit"); }
    void Choose(int n) { Note("Choose " + std::to_string(n)); }
    void Say(std::string text) { Note("Say " + text); }
    void SetFlag(bool on) { Note(std::string("SetFlag ") + (on ? "true" : "false")); }
    void SetLevel(float level) { Note("SetLevel " + std::to_string(level)); }
    // Throws before anything is journaled, so a call to it shows up in the log alone.
    void Fail() { throw std::runtime_error("receiver broke"); }

private:
    // The object's name goes in front, which is how a test tells apart the receivers of two copies
    // of one template.
    void Note(const std::string& what) { Journal().push_back(name() + "." + what); }
};

class WidgetTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first, then the names are registered that the scenes use as
        // plain strings. A method is looked up by name together with its parameter type, so `Hit`
        // without parameters doesn't serve a listener that stores a float.
        EngineTest::SetUp();
        ComponentRegistry::Register<Receiver>("Receiver", {});
        ListenerMethods::Register<Receiver>("Hit", &Receiver::Hit);
        ListenerMethods::Register<Receiver>("Choose", &Receiver::Choose);
        ListenerMethods::Register<Receiver>("Say", &Receiver::Say);
        ListenerMethods::Register<Receiver>("SetFlag", &Receiver::SetFlag);
        ListenerMethods::Register<Receiver>("SetLevel", &Receiver::SetLevel);
        ListenerMethods::Register<Receiver>("Fail", &Receiver::Fail);
    }

    // Returns the first root object, so the scene text must hold at least one. Errors from the
    // loader pass through to the caller.
    static GameObject* Load(const std::string& json) { return SceneLoader::LoadSceneText(json, "scene.json").front(); }
    // Gives null both when no object has the path and when the object lacks the component, so a
    // test that wants to tell these apart must look up the object itself.
    template <class T> static T* Find(const std::string& path)
    {
        GameObject* go = GameObject::Find(path);
        return go ? go->GetComponent<T>() : nullptr;
    }
};

// std::to_string takes no string, so strings need this overload. Being a non-template, it wins
// over the template below for an exact match.
std::string Show(const std::string& text)
{
    return text;
}
template <class T> std::string Show(T value)
{
    // A bool is promoted to int here and prints as 0 or 1, unlike in Receiver::SetFlag, which
    // writes true or false.
    return std::to_string(value);
}

// A run-time listener that journals "<tag> <value>".
template <class... Args> auto Note(std::string tag)
{
    // The fold starts from the tag and adds a space and the text of each argument: tag "volume"
    // with 4.5f gives "volume 4.500000". With no arguments it yields the tag alone. The tag is
    // captured by value, as the listener outlives this call.
    return [tag](Args... args) { Journal().push_back((tag + ... + (" " + Show(args)))); };
}

// The scene most tests share. Several entries matter for the checks: the slider's value 12 lies
// above its maximum 10, the label of the input field starts empty although the field holds "Ann",
// and the listeners of the toggle cover a missing argument, a stored one and a method without
// parameters. A target is either a path or a path with a component. Changing an entry here affects
// tests far below.
const char* const PANEL = R"({"objects": [{"name": "Panel", "components": [{"type": "Receiver"}], "children": [
  {"name": "Ok", "components": [
    {"type": "Image"},
    {"type": "Button", "fields": {"targetGraphic": "Panel/Ok", "onClick": [
      {"target": "Panel", "method": "Hit"},
      {"target": {"path": "Panel", "component": "Receiver"}, "method": "Choose", "argument": 2},
      {"target": "Panel", "method": "Say", "argument": "hello"}]}}]},
  {"name": "Music", "components": [{"type": "Toggle", "fields": {"isOn": true, "onValueChanged": [
      {"target": "Panel", "method": "SetFlag"},
      {"target": "Panel", "method": "SetFlag", "argument": true},
      {"target": "Panel", "method": "Hit"}]}}]},
  {"name": "Volume", "transform": {"type": "RectTransform"},
   "components": [{"type": "Slider", "fields": {"minValue": 0, "maxValue": 10, "value": 12,
      "fillRect": "Panel/Volume/Fill", "onValueChanged": [{"target": "Panel", "method": "SetLevel"}]}}],
   "children": [{"name": "Fill", "transform": {"type": "RectTransform"}}]},
  {"name": "Name", "components": [{"type": "InputField", "fields": {"text": "Ann", "textComponent": "Panel/Name/Label",
      "onEndEdit": [{"target": "Panel", "method": "Say"}]}}],
   "children": [{"name": "Label", "components": [{"type": "Text", "fields": {"text": "", "fontSize": 20}}]}]},
  {"name": "Quality", "components": [{"type": "Dropdown", "fields": {"options": ["low", "mid", "high"], "value": 1,
      "captionText": "Panel/Quality/Caption", "onValueChanged": [{"target": "Panel", "method": "Choose"}]}}],
   "children": [{"name": "Caption", "components": [{"type": "Text"}]}]},
  {"name": "Title", "components": [{"type": "RichText", "fields": {"text": "<b>Hi</b>", "fontSize": 28.5}}]},
  {"name": "Photo", "components": [{"type": "RawImage", "fields": {"raycastTarget": false}}]}
]}]})";

TEST_F(WidgetTest, AButtonCallsTheMethodsItsSceneBindsThenItsRunTimeListeners)
{
    Load(PANEL);
    auto* ok = Find<Button>("Panel/Ok");
    ASSERT_NE(ok, nullptr);
    // The button's image is what `targetGraphic` names, here the Image on the same object.
    EXPECT_EQ(ok->image(), Find<Image>("Panel/Ok"));
    EXPECT_EQ(ok->onClick.GetPersistentEventCount(), 3);
    ok->onClick.AddListener(Note<>("first"));
    ok->onClick.AddListener(Note<>("second"));

    EXPECT_TRUE(ok->Press());
    // Stored listeners run first, in file order, and the run-time ones follow in the order they
    // were added.
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"Panel.Hit", "Panel.Choose 2", "Panel.Say hello", "first", "second"}));
}

TEST_F(WidgetTest, RemovingRunTimeListenersLeavesTheStoredOnes)
{
    Load(PANEL);
    auto* ok = Find<Button>("Panel/Ok");
    auto first = ok->onClick.AddListener(Note<>("first"));
    ok->onClick.AddListener(Note<>("second"));
    EXPECT_TRUE(ok->onClick.RemoveListener(first));
    // The id is used up by the first removal, so a second try reports false and changes nothing.
    EXPECT_FALSE(ok->onClick.RemoveListener(first));
    ok->Press();
    EXPECT_EQ(TakeJournal().back(), "second");

    // Clears run-time listeners only: the three bound in the scene stay and still run on the next
    // press.
    ok->onClick.RemoveAllListeners();
    EXPECT_EQ(ok->onClick.GetRuntimeListenerCount(), 0);
    EXPECT_EQ(ok->onClick.GetPersistentEventCount(), 3);
    ok->Press();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Panel.Hit", "Panel.Choose 2", "Panel.Say hello"}));
}

TEST_F(WidgetTest, AButtonIgnoresThePlayerWhenNotInteractableOrNotActive)
{
    Load(PANEL);
    auto* ok = Find<Button>("Panel/Ok");
    ok->onClick.AddListener(Note<>("clicked"));
    // Each of the three conditions is tried alone: the first two are restored before the next is
    // set, so a refusal can be traced to one cause.
    ok->interactable = false;
    EXPECT_FALSE(ok->Press());
    ok->interactable = true;
    ok->SetEnabled(false);
    EXPECT_FALSE(ok->Press());
    ok->SetEnabled(true);
    ok->gameObject()->SetActive(false);
    EXPECT_FALSE(ok->Press());
    EXPECT_TRUE(TakeJournal().empty());
    // Code can still fire the event.
    ok->onClick.Invoke();
    EXPECT_EQ(TakeJournal().back(), "clicked");
}

TEST_F(WidgetTest, ListenersAddedOrRemovedDuringAnEventTakeEffectNextTime)
{
    Button* button = GameObject::Create("B")->AddComponent<Button>();
    // The first listener captures this id by reference, because the id isn't known until the
    // second listener is added below.
    WidgetEvent<>::ListenerId second = 0;
    button->onClick.AddListener(
        [&]
        {
            Journal().push_back("first");
            button->onClick.RemoveListener(second);
            button->onClick.AddListener(Note<>("late"));
        });
    second = button->onClick.AddListener(Note<>("second"));
    button->Press();
    // The running event works on the listeners it began with: the removed one still runs and the
    // added one waits.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"first", "second"}));
    button->Press();
    // This press adds one more "late" listener, which again doesn't run until the next event. That
    // is why "late" appears once.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"first", "late"}));
}

TEST_F(WidgetTest, AFailingOrMissingListenerIsLoggedAndTheOthersStillRun)
{
    // Four stored listeners: one that throws, one whose method doesn't exist, one whose stored
    // float fits no `Hit`, and one that works. A stored argument is binding, so the third doesn't
    // fall back to the version without parameters.
    Load(R"({"objects": [{"name": "Host", "components": [{"type": "Receiver"},
        {"type": "Button", "fields": {"onClick": [
          {"target": "Host", "method": "Fail"},
          {"target": "Host", "method": "Nope"},
          {"target": "Host", "method": "Hit", "argument": 1.5},
          {"target": "Host", "method": "Hit"}]}}]}]})");
    auto* button = Find<Button>("Host");
    button->onClick.AddListener([] { throw std::runtime_error("script broke"); });
    button->onClick.AddListener(Note<>("after"));
    button->Press();
    // One line from the stored listeners and one from the run-time ones: a failure in either group
    // stops neither the rest of its group nor the other.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Host.Hit", "after"}));
    EXPECT_TRUE(log.Contains("listener Fail on 'Host' failed: receiver broke"));
    EXPECT_TRUE(log.Contains("listener: 'Host' has no method Nope()"));
    EXPECT_TRUE(log.Contains("listener: 'Host' has no method Hit(float)"));
    EXPECT_TRUE(log.Contains("listener failed: script broke"));
}

TEST_F(WidgetTest, ADestroyedTargetIsSkipped)
{
    Load(R"({"objects": [{"name": "Host", "components": [{"type": "Button", "fields": {"onClick": [
          {"target": "Gone", "method": "Hit"}, {"target": "Host", "method": "Hit"}]}}]},
        {"name": "Gone", "components": [{"type": "Receiver"}]}]})");
    // The object goes at once, so the stored reference is already dead when the button is pressed.
    // Such a listener is passed over without a log entry, unlike one whose method is missing.
    Object::DestroyImmediate(GameObject::Find("Gone"));
    Find<Button>("Host")->Press();
    EXPECT_TRUE(TakeJournal().empty()); // Host has no Receiver: its Hit is missing, and logged
    EXPECT_TRUE(log.Contains("listener: 'Host' has no method Hit()"));
    EXPECT_FALSE(log.Contains("'Gone'"));
}

TEST_F(WidgetTest, AGameObjectTargetOffersSetActiveAndItsComponentsMethods)
{
    Load(R"({"objects": [{"name": "Host", "components": [{"type": "Toggle", "fields": {"onValueChanged": [
          {"target": "Dialog", "method": "SetActive"},
          {"target": "Dialog", "method": "Hit"}]}}]},
        {"name": "Dialog", "active": false, "components": [{"type": "Receiver"}]}]})");
    auto* toggle = Find<Toggle>("Host");
    // The toggle starts off, so the press turns it on, and SetActive receives the event's value:
    // true shows the dialog here, and the second press hides it with false.
    EXPECT_TRUE(toggle->Press());
    EXPECT_TRUE(toggle->isOn());
    GameObject* dialog = GameObject::Find("Dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->activeSelf());
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Dialog.Hit"}));
    toggle->Press();
    EXPECT_FALSE(dialog->activeSelf());
}

TEST_F(WidgetTest, AToggleFiresWithItsNewStateOnlyWhenItChanges)
{
    Load(PANEL);
    auto* music = Find<Toggle>("Panel/Music");
    EXPECT_TRUE(music->isOn());
    music->onValueChanged.AddListener(Note<bool>("music"));

    music->SetIsOn(true); // no change
    EXPECT_TRUE(TakeJournal().empty());
    music->SetIsOn(false);
    // The event's value where the stored listener gives none; its own argument where it does; a
    // method without parameters when that is all the target has.
    EXPECT_EQ(TakeJournal(),
              (std::vector<std::string>{"Panel.SetFlag false", "Panel.SetFlag true", "Panel.Hit", "music 0"}));
    // Changes the state but fires nothing, neither stored nor run-time listeners.
    music->SetIsOnWithoutNotify(true);
    EXPECT_TRUE(music->isOn());
    EXPECT_TRUE(TakeJournal().empty());
    music->interactable = false;
    EXPECT_FALSE(music->Press());
    EXPECT_TRUE(music->isOn());
}

TEST_F(WidgetTest, AToggleShowsItsCheckMarkWhileOn)
{
    GameObject* go = GameObject::Create("T");
    // The mark is a child object, but the toggle switches the Image component on and off, which is
    // what the checks read.
    Image* mark = GameObject::Create("Mark", go->transform())->AddComponent<Image>();
    auto* toggle = go->AddComponent<Toggle>();
    toggle->graphic = mark;
    toggle->SetIsOn(true);
    EXPECT_TRUE(mark->enabled());
    toggle->SetIsOn(false);
    EXPECT_FALSE(mark->enabled());
}

TEST_F(WidgetTest, ASliderKeepsItsValueInRangeAndFiresOnChange)
{
    Load(PANEL);
    auto* volume = Find<Slider>("Panel/Volume");
    EXPECT_EQ(volume->value(), 10.0f); // 12 from the file, brought into the range silently
    EXPECT_TRUE(TakeJournal().empty());
    volume->onValueChanged.AddListener(Note<float>("volume"));

    // The fill bar spans from the left edge to the value's place.
    const RectTransform* fill = volume->fillRect.Get();
    ASSERT_NE(fill, nullptr);
    // The right anchor is the normalized value, (10 - 0) / (10 - 0) = 1, so the fill was already
    // placed while loading, without an event.
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 1.0f);

    volume->SetValue(4.5f);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Panel.SetLevel 4.500000", "volume 4.500000"}));
    // 4.5 in the range 0 to 10 is 0.45, and the right anchor of the fill follows it while the left
    // one stays at 0.
    EXPECT_FLOAT_EQ(volume->normalizedValue(), 0.45f);
    EXPECT_FLOAT_EQ(fill->anchorMin().x, 0.0f);
    EXPECT_FLOAT_EQ(fill->anchorMax().x, 0.45f);
    EXPECT_FLOAT_EQ(fill->anchorMax().y, 1.0f);

    const struct
    {
        bool wholeNumbers;
        float set;
        float expected;
    } cases[] = {
        {false, -3.0f, 0.0f}, {false, 99.0f, 10.0f}, {false, 2.25f, 2.25f}, {true, 2.6f, 3.0f}, {true, 9.8f, 10.0f}};
    for (const auto& c : cases)
    {
        volume->wholeNumbers = c.wholeNumbers;
        volume->SetValueWithoutNotify(c.set);
        EXPECT_EQ(volume->value(), c.expected) << c.set;
    }
    TakeJournal();
    volume->SetValue(10.0f); // already there
    // NaN compares unequal to everything, so a plain test for change, or a clamp, would let it
    // through. The slider has to turn it away and keep 10.
    volume->SetValue(std::nanf(""));
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(volume->value(), 10.0f);
    EXPECT_TRUE(volume->Drag(1.0f));
    // One entry from the stored SetLevel and one from the run-time listener, both for the change
    // from 10 to 1.
    EXPECT_EQ(TakeJournal().size(), 2u);
    volume->interactable = false;
    EXPECT_FALSE(volume->Drag(5.0f));
    EXPECT_EQ(volume->value(), 1.0f);
}

TEST_F(WidgetTest, AnInputFieldShowsItsTextAndReportsTheEndOfAnEdit)
{
    Load(PANEL);
    auto* field = Find<InputField>("Panel/Name");
    auto* label = Find<Text>("Panel/Name/Label");
    EXPECT_EQ(field->text(), "Ann");
    // The file gives the label an empty text, so "Ann" shows that the field writes its own text
    // into the label.
    EXPECT_EQ(label->text, "Ann");
    EXPECT_EQ(label->fontSize, 20);
    field->onValueChanged.AddListener(Note<std::string>("changed"));
    field->onEndEdit.AddListener(Note<std::string>("ended"));

    field->SetText("Ann"); // no change
    field->SetText("Bo");
    EXPECT_EQ(label->text, "Bo");
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"changed Bo"}));
    // Ending an edit reports the current text even though it didn't change since the last event.
    EXPECT_TRUE(field->EndEdit());
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Panel.Say Bo", "ended Bo"}));
    EXPECT_TRUE(field->Type("Cy"));
    // Type does both steps in turn: it sets the text, which fires the change event, and then ends
    // the edit. When the object is inactive, as below, it is refused before the text changes.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"changed Cy", "Panel.Say Cy", "ended Cy"}));
    field->gameObject()->SetActive(false);
    EXPECT_FALSE(field->Type("Di"));
    EXPECT_FALSE(field->EndEdit());
    EXPECT_EQ(field->text(), "Cy");
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(WidgetTest, ADropdownChoosesWithinItsOptionsAndShowsTheChoice)
{
    Load(PANEL);
    auto* quality = Find<Dropdown>("Panel/Quality");
    auto* caption = Find<Text>("Panel/Quality/Caption");
    EXPECT_EQ(quality->value(), 1);
    EXPECT_EQ(caption->text, "mid");
    quality->onValueChanged.AddListener(Note<int>("quality"));

    EXPECT_TRUE(quality->Choose(2));
    EXPECT_EQ(caption->text, "high");
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Panel.Choose 2", "quality 2"}));
    quality->SetValue(7); // clamped to the last, which it is already
    // Clamped to 0, which is a change from 2, so this is the call that puts both entries in the
    // journal.
    quality->SetValue(-1);
    EXPECT_EQ(quality->value(), 0);
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Panel.Choose 0", "quality 0"}));

    quality->AddOptions({"ultra"});
    // Index 3 is valid only because of the option just added.
    quality->SetValueWithoutNotify(3);
    EXPECT_EQ(caption->text, "ultra");
    // With no options left the value falls from 3 to 0 and the caption empties, and the journal
    // check at the end shows that this fires no event.
    quality->ClearOptions();
    EXPECT_EQ(quality->value(), 0);
    EXPECT_EQ(caption->text, "");
    quality->SetValue(1); // nothing to choose from
    EXPECT_EQ(quality->value(), 0);
    EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(WidgetTest, LabelsAndImagesTakeTheirFieldsFromTheScene)
{
    Load(PANEL);
    auto* title = Find<RichText>("Panel/Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text, "<b>Hi</b>");
    EXPECT_EQ(title->fontSize, 28.5f);
    EXPECT_TRUE(title->richText);
    EXPECT_FALSE(Find<RawImage>("Panel/Photo")->raycastTarget);
    // The scene says nothing about this field or the color of the image, so these two checks read
    // the defaults.
    EXPECT_TRUE(Find<Image>("Panel/Ok")->raycastTarget);
    EXPECT_EQ(Find<Image>("Panel/Ok")->color, Color::white());
}

TEST_F(WidgetTest, ACopyOfATemplateCallsItsOwnObjectsAndStartsWithoutRunTimeListeners)
{
    auto prefab = SceneLoader::LoadTemplateText(
        R"({"object": {"name": "Dialog", "components": [{"type": "Receiver"}], "children": [
            {"name": "Close", "components": [{"type": "Button", "fields": {"onClick": [
              {"target": ".", "method": "Hit"}]}}]}]}})",
        "dialog.prefab");
    auto* original = prefab->root()->transform()->Find("Close")->gameObject()->GetComponent<Button>();
    // Added to the template itself, so the copies made below show whether run-time listeners are
    // carried over.
    original->onClick.AddListener(Note<>("template's own"));

    GameObject* first = prefab->Instantiate();
    GameObject* second = prefab->Instantiate();
    // Without a new name both copies would be called "Dialog(Clone)", and the journal couldn't
    // tell whose receiver was hit.
    second->SetName("Other");
    auto* close = second->transform()->Find("Close")->gameObject()->GetComponent<Button>();
    EXPECT_EQ(close->onClick.GetRuntimeListenerCount(), 0);
    // In the template, "." stands for its root. Each copy must point to its own root instead, or a
    // press in one dialog would act on another.
    EXPECT_EQ(close->onClick.persistentListeners()[0].target, Ref<Object>(second));
    close->Press();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Other.Hit"}));
    first->transform()->Find("Close")->gameObject()->GetComponent<Button>()->Press();
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Dialog(Clone).Hit"}));
}

TEST_F(WidgetTest, WidgetFieldsOfTheWrongKindStopTheLoad)
{
    // A string where a number belongs, and below it a listener without a method: both must stop
    // the load with an error and not be skipped.
    EXPECT_THROW(Load(R"({"objects": [{"name": "A", "components": [{"type": "Slider", "fields": {"value": "x"}}]}]})"),
                 SceneFormatError);
    EXPECT_THROW(Load(R"({"objects": [{"name": "A", "components": [{"type": "Button", "fields": {"onClick": [
                     {"target": "A"}]}}]}]})"),
                 SceneFormatError);
    // The object came before the bad field in the text, so a failed load has to leave nothing of
    // the scene behind.
    EXPECT_EQ(GameObject::Find("A"), nullptr);
}
} // namespace
} // namespace hk::test
