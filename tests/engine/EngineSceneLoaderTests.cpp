/*
 * Feeds JSON text to SceneLoader and checks either the objects it builds or the error it throws.
 * The good inputs are one scene, whose references point forward and across the hierarchy, and one
 * template, whose paths start at its own root. The Sample component receives the values under test
 * and writes its wake-ups to the shared journal, which the tests empty with TakeJournal to see who
 * woke and in what order. The failure tests run tables of broken inputs and check after every
 * entry that the target scene is unchanged, so a leak from one entry also shows in the entries
 * after it.
 */
#include "EngineFixture.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"

namespace hk::test
{
namespace
{
using engine::Camera;
using engine::Canvas;
using engine::ComponentRegistry;
using engine::Field;
using engine::GameObject;
using engine::ListenerArgument;
using engine::PersistentListener;
using engine::Prefab;
using engine::RectTransform;
using engine::Ref;
using engine::Runtime;
using engine::SceneFormatError;
using engine::SceneLoader;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// One field of every kind.
class Sample : public engine::Behaviour
{
public:
    // These defaults differ from the values SCENE gives, so a field that the loader passes over
    // fails its check instead of matching by chance.
    bool flag = false;
    int count = 0;
    float speed = 0.0f;
    std::string label;
    Vector2 size;
    Vector3 offset;
    Ref<GameObject> target;
    Ref<Camera> camera;
    std::vector<Ref<Transform>> path;
    std::vector<std::string> tags;
    std::vector<PersistentListener> onClick;

    // Not registered as a field in SetUp, so a file cannot set it and only Awake can make it true.
    bool targetSetInAwake = false;
    // Takes a snapshot of the reference at wake time. Looking at target after loading could not
    // tell whether it was filled before Awake or after it.
    void Awake() override
    {
        targetSetInAwake = static_cast<bool>(target);
        Journal().push_back(name() + ".Awake");
    }
};

// Makes Sample known to the loader for each test of this group. Both SCENE and TEMPLATE use the
// type, so neither would load without the registration.
class SceneLoaderTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The strings are the keys a file uses and the names that error messages quote, as in "no
        // field 'speeed'". A new member of Sample stays out of reach of files until it is listed
        // here.
        ComponentRegistry::Register<Sample>("Sample", {
                                                          Field("flag", &Sample::flag),
                                                          Field("count", &Sample::count),
                                                          Field("speed", &Sample::speed),
                                                          Field("label", &Sample::label),
                                                          Field("size", &Sample::size),
                                                          Field("offset", &Sample::offset),
                                                          Field("target", &Sample::target),
                                                          Field("camera", &Sample::camera),
                                                          Field("path", &Sample::path),
                                                          Field("tags", &Sample::tags),
                                                          Field("onClick", &Sample::onClick),
                                                      });
    }
};

// Logic stands first on purpose: its references all name objects that come later or Logic itself,
// so the loader cannot resolve them while it reads from top to bottom. TopPanel has a disabled
// component on an active object, and Hidden an enabled component on an inactive object. The two
// must behave differently when the scene wakes.
const char* const SCENE = R"({
  "objects": [
    {
      "name": "Logic",
      "components": [
        { "type": "Sample", "fields": {
            "flag": true, "count": -7, "speed": 2.5, "label": "hello",
            "size": [3, 4], "offset": [1, 2, 3],
            "target": "Canvas/TopPanel",
            "camera": { "path": "UICamera", "component": "Camera" },
            "path": ["Canvas", "Canvas/TopPanel", null],
            "tags": ["a", "b"],
            "onClick": [
              { "target": "Canvas", "method": "Show" },
              { "target": { "path": "Canvas", "component": "Canvas" }, "method": "SetOrder", "argument": 3 },
              { "target": "Logic", "method": "Say", "argument": "hi" },
              { "target": "Logic", "method": "Scale", "argument": 0.5 },
              { "target": "Logic", "method": "Toggle", "argument": false }
            ] } }
      ]
    },
    { "name": "UICamera", "transform": { "position": [0, 0, -10] },
      "components": [ { "type": "Camera", "fields": { "orthographic": true, "orthographicSize": 540 } } ] },
    {
      "name": "Canvas",
      "transform": { "type": "RectTransform", "sizeDelta": [1920, 1080] },
      "components": [ { "type": "Canvas", "fields": { "renderMode": 1, "worldCamera": "UICamera" } } ],
      "children": [
        { "name": "TopPanel", "transform": { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
                                             "sizeDelta": [0, 0] },
          "components": [ { "type": "Sample", "enabled": false } ] },
        { "name": "Hidden", "active": false, "components": [ { "type": "Sample" } ] }
      ]
    }
  ]
})";

// Reads back every value in SCENE, so a change to that text needs the matching change here.
TEST_F(SceneLoaderTest, SceneFileBuildsObjectsWithEveryFieldKind)
{
    // The second argument is only a label for the text and no file is opened. The failure test
    // below shows the label at the front of error messages.
    std::vector<GameObject*> roots = SceneLoader::LoadSceneText(SCENE, "main.json");
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0]->name(), "Logic");

    GameObject* canvas = GameObject::Find("Canvas");
    GameObject* top = GameObject::Find("Canvas/TopPanel");
    GameObject* camera = GameObject::Find("UICamera");
    ASSERT_TRUE(canvas && top && camera);
    auto* s = roots[0]->GetComponent<Sample>();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->flag);
    EXPECT_EQ(s->count, -7);
    EXPECT_FLOAT_EQ(s->speed, 2.5f);
    EXPECT_EQ(s->label, "hello");
    EXPECT_EQ(s->size, (Vector2{3, 4}));
    EXPECT_EQ(s->offset, (Vector3{1, 2, 3}));
    // A plain path gives the GameObject itself when the field holds a GameObject.
    EXPECT_EQ(s->target.Get(), top);
    EXPECT_EQ(s->camera.Get(), camera->GetComponent<Camera>());
    // The null entry stays as an empty reference in third place. It is not dropped, so the indices
    // match those in the file.
    EXPECT_EQ(s->path, (std::vector<Ref<Transform>>{canvas->transform(), top->transform(), nullptr}));
    EXPECT_EQ(s->tags, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(s->onClick.size(), 5u);
    // A listener's target may be an object or a component. The plain path "Canvas" gives the
    // object here, while the form with "component" in the next listener gives the Canvas component
    // on it.
    EXPECT_EQ(s->onClick[0].target.Get(), canvas);
    EXPECT_EQ(s->onClick[0].method, "Show");
    // A listener without an "argument" key holds monostate, which keeps "no argument" apart from
    // false, 0 or an empty string.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(s->onClick[0].argument));
    EXPECT_EQ(s->onClick[1].target.Get(), canvas->GetComponent<Canvas>());
    // The kind of argument follows from how the JSON value is written: 3 becomes an int, "hi" a
    // string, 0.5 a float and false a bool. Comparing whole ListenerArgument values checks the
    // kind as well as the value, because variants holding different alternatives are unequal.
    EXPECT_EQ(s->onClick[1].argument, ListenerArgument(3));
    EXPECT_EQ(s->onClick[2].argument, ListenerArgument(std::string("hi")));
    EXPECT_EQ(s->onClick[3].argument, ListenerArgument(0.5f));
    EXPECT_EQ(s->onClick[4].argument, ListenerArgument(false));

    EXPECT_TRUE(camera->GetComponent<Camera>()->orthographic);
    EXPECT_FLOAT_EQ(camera->GetComponent<Camera>()->orthographicSize, 540.0f);
    EXPECT_EQ(camera->transform()->position(), (Vector3{0, 0, -10}));
    auto* c = canvas->GetComponent<Canvas>();
    // The file gives the enum as its number, here 1.
    EXPECT_EQ(c->renderMode, Canvas::SCREEN_SPACE_CAMERA);
    EXPECT_EQ(c->worldCamera.Get(), camera->GetComponent<Camera>()) << "a plain path picks the field's component type";

    auto* topRect = dynamic_cast<RectTransform*>(top->transform());
    ASSERT_NE(topRect, nullptr);
    // A root canvas covers the screen, whatever size its file gave it.
    const Vector2 screen{static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())};
    // TopPanel's anchors span 0 to 1 with a zero sizeDelta, so its size is exactly that of its
    // parent. That makes it a measure of the canvas size.
    EXPECT_EQ(topRect->rect().size(), screen);
    EXPECT_FALSE(top->GetComponent<Sample>()->enabled());
    // GameObject::Find gives nothing for the inactive object, while Transform::Find on its parent
    // still reaches it. Together the two checks show that the object was built and left inactive.
    EXPECT_EQ(GameObject::Find("Hidden"), nullptr);
    EXPECT_NE(canvas->transform()->Find("Hidden"), nullptr);
}

// Loading has to finish all objects and references before it wakes the first one. Logic wakes
// first and already needs TopPanel, which is built last but one.
TEST_F(SceneLoaderTest, ActiveObjectsWakeInFileOrderOnceAllReferencesExist)
{
    SceneLoader::LoadSceneText(SCENE, "main.json");
    // TopPanel is in the list although its Sample has "enabled": false. A disabled component on an
    // active object still gets Awake, and only an inactive object holds it back.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Logic.Awake", "TopPanel.Awake"}))
        << "the inactive object does not wake";
    EXPECT_TRUE(GameObject::Find("Logic")->GetComponent<Sample>()->targetSetInAwake)
        << "a reference to an object later in the file is set before Awake";
}

// Covers the route through a file. The content is the same SCENE text, so three roots are enough
// to show that it was read and parsed.
TEST_F(SceneLoaderTest, SceneFileIsReadFromDisk)
{
    TempDir dir;
    WriteFile(dir.path() / "main.json", SCENE);
    EXPECT_EQ(SceneLoader::LoadScene(dir.path() / "main.json").size(), 3u);

    // Kept as a string so that the expected message can be built from the very text passed to the
    // loader.
    const std::string missing = (dir.path() / "missing.json").string();
    try
    {
        SceneLoader::LoadScene(missing);
        // Reached only if nothing was thrown. It records a failure without leaving the test.
        ADD_FAILURE() << "a missing file loaded";
    }
    catch (const SceneFormatError& e)
    {
        EXPECT_EQ(std::string(e.what()), missing + ": no such file");
    }
}

// Paths in a template are relative to its root object and leave out the root's name: "Body/Button"
// and not "Panel/Body/Button", with "." for the root itself. Scene paths, in contrast, begin with
// the name of a root object. Button is inactive to show that references reach inactive objects and
// that copies keep that state.
const char* const TEMPLATE = R"({
  "object": {
    "name": "Panel",
    "transform": { "type": "RectTransform", "sizeDelta": [400, 300] },
    "components": [
      { "type": "Sample", "fields": {
          "target": "Body/Button",
          "path": ["."],
          "onClick": [ { "target": "Body/Button", "method": "OnClick", "argument": 1 } ] } }
    ],
    "children": [
      { "name": "Body", "children": [ { "name": "Button", "active": false } ] }
    ]
  }
})";

// Follows a template from loading through two copies to its destruction. The main rule is that
// references inside the template are redirected to the matching objects of each copy.
TEST_F(SceneLoaderTest, TemplateStaysOutOfTheSceneAndEachInstantiateIsAFreshCopy)
{
    std::unique_ptr<Prefab> prefab = SceneLoader::LoadTemplateText(TEMPLATE, "Panel.prefab");
    ASSERT_NE(prefab->root(), nullptr);
    EXPECT_EQ(prefab->name(), "Panel");
    // The template's three objects live outside the running scene, so neither its count nor a
    // lookup by name shows them.
    EXPECT_EQ(Runtime::scene().objectCount(), 0u);
    EXPECT_EQ(GameObject::Find("Panel"), nullptr);
    EXPECT_TRUE(TakeJournal().empty()) << "template objects never wake";
    auto* original = prefab->root()->GetComponent<Sample>();
    // Inside the template the reference points to the template's own button. This is the starting
    // point for the check below that the copies do not share it.
    EXPECT_EQ(original->target.Get(), prefab->root()->transform()->Find("Body/Button")->gameObject());

    GameObject* first = prefab->Instantiate();
    GameObject* second = prefab->Instantiate();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->name(), "Panel(Clone)");
    // One wake-up for each copy and none for the template. Both copies carry the same name, so the
    // journal alone cannot tell them apart.
    EXPECT_EQ(TakeJournal(), (std::vector<std::string>{"Panel(Clone).Awake", "Panel(Clone).Awake"}));
    for (GameObject* copy : {first, second})
    {
        auto* s = copy->GetComponent<Sample>();
        GameObject* button = copy->transform()->Find("Body/Button")->gameObject();
        EXPECT_FALSE(button->activeSelf());
        // If references were copied as they are, both copies would point to the template's button
        // and this would fail.
        EXPECT_EQ(s->target.Get(), button);
        EXPECT_EQ(s->path, (std::vector<Ref<Transform>>{copy->transform()}));
        ASSERT_EQ(s->onClick.size(), 1u);
        EXPECT_EQ(s->onClick[0].target.Get(), button) << "template listeners point into the copy";
        EXPECT_EQ(s->onClick[0].argument, ListenerArgument(1));
    }

    // Ref notices when its object is destroyed, which a raw pointer could not do. It is taken
    // before the reset because prefab->root() cannot be asked afterwards.
    Ref<GameObject> templateRoot(prefab->root());
    prefab.reset();
    EXPECT_FALSE(templateRoot);
    EXPECT_NE(first->GetComponent<Sample>(), nullptr) << "copies outlive their template";
}

struct BadCase
{
    const char* json;
    const char* message;
};

// Wraps one object (given as JSON text) into a scene whose other root is fine.
std::string SceneWith(const std::string& object)
{
    // Fine comes first, so the added object has index 1, which is why messages without a usable
    // name say "root object 1". Fine is valid and carries a Sample, so a loader that kept or woke
    // the good part of a bad scene would be caught by the object count or the journal.
    return R"({"objects": [ {"name": "Fine", "components": [{"type": "Sample"}]}, )" + object + "]}";
}

// Each entry breaks one rule, from the outer JSON shape down to single listener arguments, and the
// error must say where it happened.
TEST_F(SceneLoaderTest, BadSceneInputIsOneClearErrorAndLeavesNothingBehind)
{
    // Deliberately unfinished JSON. Each case appends the fields object and then "}]}" to close
    // the component, the array and the object.
    const std::string sample = R"({"name": "A", "components": [{"type": "Sample", "fields": )";
    // Pairs of input and a piece of the expected message. Later entries often leave out the file
    // and object part that earlier ones have already checked. For "count", 1.5 is refused rather
    // than rounded, and 4294967296, which is 2 to the power 32, is refused rather than wrapped to
    // 0. Nested objects are named by their full path, as in 'A/B'.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"objects": [ {"name": "A",  )", "bad.json: malformed JSON: "},
        {R"([])", R"(bad.json: a scene file is a JSON object with the one key "objects")"},
        {R"({"objects": [], "extra": 1})", R"(bad.json: a scene file is a JSON object with the one key "objects")"},
        {R"({"objects": {}})", R"(bad.json: "objects" must be an array of objects)"},
        {SceneWith(R"({"active": true})"), R"(bad.json: root object 1: "name" is missing)"},
        {SceneWith(R"({"name": ""})"), R"(bad.json: root object 1: "name" must be a non-empty string, found a string)"},
        {SceneWith(R"({"name": "a/b"})"), "bad.json: root object 1: the name 'a/b' contains '/'"},
        {SceneWith(R"({"name": "A", "colour": 3})"), "bad.json: object 'A': unknown key 'colour'"},
        {SceneWith(R"({"name": "A", "active": "yes"})"),
         R"(bad.json: object 'A': "active" must be true or false, found a string)"},
        {SceneWith(R"({"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]})"),
         "bad.json: object 'A/B', component 0: unknown component type 'Nope'"},
        {SceneWith(R"({"name": "A", "components": [{"type": "Transform"}]})"),
         R"(bad.json: object 'A', component 'Transform': a Transform is given with the object's "transform" key)"},
        {SceneWith(sample + R"({"speeed": 1}}]})"), "bad.json: object 'A', component 'Sample': no field 'speeed'"},
        {SceneWith(sample + R"({"count": "3"}}]})"),
         "bad.json: object 'A', component 'Sample', field 'count': expected a whole number within 32 bits, found a "
         "string"},
        {SceneWith(sample + R"({"count": 1.5}}]})"),
         "field 'count': expected a whole number within 32 bits, found a number"},
        {SceneWith(sample + R"({"count": 4294967296}}]})"),
         "field 'count': expected a whole number within 32 bits, found a number"},
        {SceneWith(sample + R"({"flag": 1}}]})"), "field 'flag': expected true or false, found a number"},
        {SceneWith(sample + R"({"speed": [1]}}]})"), "field 'speed': expected a number, found an array"},
        {SceneWith(sample + R"({"label": null}}]})"), "field 'label': expected a string, found null"},
        {SceneWith(sample + R"({"offset": [1, 2]}}]})"), "field 'offset': expected an array of 3 numbers"},
        {SceneWith(sample + R"({"tags": ["a", 2]}}]})"),
         "field 'tags': expected an array of strings, found a number in it"},
        {SceneWith(sample + R"({"target": "Missing"}}]})"),
         "bad.json: object 'A', component 'Sample', field 'target': no object at path 'Missing'"},
        {SceneWith(sample + R"({"target": "Fine/Child"}}]})"), "field 'target': no object at path 'Fine/Child'"},
        {SceneWith(sample + R"({"target": 5}}]})"),
         R"(field 'target': expected a path, {"path": ..., "component": ...} or null, found a number)"},
        {SceneWith(sample + R"({"camera": "Fine"}}]})"), "field 'camera': object 'Fine' has no Camera"},
        {SceneWith(sample + R"({"camera": {"path": "Fine", "component": "Sample"}}}]})"),
         "field 'camera': the field holds a Camera, which 'Fine' does not give"},
        {SceneWith(sample + R"({"path": ["Fine", "Nowhere"]}}]})"),
         "field 'path', entry 1: no object at path 'Nowhere'"},
        {SceneWith(sample + R"({"onClick": [{"target": "Fine"}]}}]})"),
         R"(field 'onClick', listener 0: "method" must name a method)"},
        {SceneWith(sample + R"({"onClick": [{"method": "M"}]}}]})"),
         R"(field 'onClick', listener 0: "target" is missing)"},
        {SceneWith(sample + R"({"onClick": [{"target": "Fine", "method": "M", "argument": [1]}]}}]})"),
         R"(listener 0: "argument" must be a boolean, a whole number, a number or a string, found an array)"},
        {SceneWith(R"({"name": "A", "transform": {"pivot": [0, 0]}})"),
         R"(bad.json: object 'A', transform: "pivot" needs "type": "RectTransform")"},
        {SceneWith(R"({"name": "A", "transform": {"type": "Box"}})"),
         R"(object 'A', transform: "type" must be "Transform" or "RectTransform", found 'Box')"},
    };
    for (const auto& [json, message] : cases)
    {
        // Adds the input to each failure report inside this block, since all cases share the same
        // check lines.
        SCOPED_TRACE(json);
        try
        {
            SceneLoader::LoadSceneText(json, "bad.json");
            ADD_FAILURE() << "loaded";
        }
        catch (const SceneFormatError& e)
        {
            const std::string what = e.what();
            // A search and not a comparison, because the table holds only parts of messages, and
            // for malformed JSON just the fixed beginning.
            EXPECT_NE(what.find(message), std::string::npos) << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << "one line";
        }
        // The scene is not reset between cases, so this also proves that the failed load removed
        // whatever it had already built.
        EXPECT_EQ(Runtime::scene().objectCount(), 0u);
        EXPECT_TRUE(TakeJournal().empty()) << "nothing woke";
    }
}

// The target scene already holds a template here, so a failed load has to remove its own objects
// without touching those that were there before.
TEST_F(SceneLoaderTest, BadTemplateInputThrowsAndKeepsTheTargetSceneAsItWas)
{
    // The path "P" fails although the root has that name, because paths start below the root. An
    // empty path is an error here, whereas Transform::Find("") returns the transform itself.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"objects": []})", R"(t.prefab: a template file is a JSON object with the one key "object")"},
        {R"({"object": []})", "t.prefab: the template's object: expected an object, found an array"},
        {R"({"object": {"name": "P", "components": [{"type": "Sample", "fields": {"target": "P"}}]}})",
         "t.prefab: object 'P', component 'Sample', field 'target': no object at path 'P'"},
        {R"({"object": {"name": "P", "components": [{"type": "Sample", "fields": {"target": ""}}]}})",
         "field 'target': the path is empty"},
    };
    engine::Scene store(false);
    GameObject* kept = SceneLoader::LoadTemplateInto(store, TEMPLATE, "Panel.prefab");
    // Panel, Body and Button.
    ASSERT_EQ(store.objectCount(), 3u);
    for (const auto& [json, message] : cases)
    {
        SCOPED_TRACE(json);
        try
        {
            SceneLoader::LoadTemplateInto(store, json, "t.prefab");
            ADD_FAILURE() << "loaded";
        }
        catch (const SceneFormatError& e)
        {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
        EXPECT_EQ(store.objectCount(), 3u);
        // Comparing the pointer and not just the count shows that the first template itself
        // survived, not a replacement of equal size.
        EXPECT_EQ(store.roots(), (std::vector<GameObject*>{kept}));
    }
    // The same text loaded into store without trouble, so it is the running scene as a target that
    // is refused.
    EXPECT_THROW(SceneLoader::LoadTemplateInto(Runtime::scene(), TEMPLATE, "Panel.prefab"), SceneFormatError);
    EXPECT_THROW(SceneLoader::LoadTemplate("/nonexistent/Panel.prefab"), SceneFormatError);
}
} // namespace
} // namespace hk::test
