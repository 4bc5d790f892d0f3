#include "InputFixture.h"
#include "engine/input/EventHandlers.h"
#include "engine/input/EventSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace hk::test
{
namespace
{
using namespace hk::engine;
using ::testing::ElementsAre;

// Journals every pointer event it receives as "<object>.<event>".
class Probe : public Behaviour,
              public IPointerEnterHandler,
              public IPointerExitHandler,
              public IPointerDownHandler,
              public IPointerUpHandler,
              public IPointerClickHandler,
              public IPointerMoveHandler,
              public IInitializePotentialDragHandler,
              public IBeginDragHandler,
              public IDragHandler,
              public IEndDragHandler,
              public ISubmitHandler
{
public:
    void OnPointerEnter(PointerEventData&) override { Note("Enter"); }
    void OnPointerExit(PointerEventData&) override { Note("Exit"); }
    void OnPointerDown(PointerEventData&) override { Note("Down"); }
    void OnPointerUp(PointerEventData&) override { Note("Up"); }
    void OnPointerClick(PointerEventData&) override { Note("Click"); }
    void OnPointerMove(PointerEventData&) override { Note("Move"); }
    void OnInitializePotentialDrag(PointerEventData&) override { Note("InitDrag"); }
    void OnBeginDrag(PointerEventData&) override { Note("BeginDrag"); }
    void OnDrag(PointerEventData& e) override { Note("Drag " + std::to_string(static_cast<int>(e.delta.x))); }
    void OnEndDrag(PointerEventData&) override { Note("EndDrag"); }
    void OnSubmit(BaseEventData&) override { Note("Submit"); }

private:
    void Note(const std::string& what) { Journal().push_back(name() + "." + what); }
};

// Only takes clicks.
class ClickProbe : public Behaviour, public IPointerClickHandler
{
public:
    void OnPointerClick(PointerEventData&) override { Journal().push_back(name() + ".Click"); }
};

TEST_F(PointerTest, TheTopmostTargetTakesThePressAndNonTargetsLetItThrough)
{
    GameObject* canvas = MakeCanvas();
    GameObject* below = MakeImage("Below", canvas, 0, 0, 200, 200);
    GameObject* above = MakeImage("Above", canvas, 50, 50, 200, 200);
    GameObject* child = MakeImage("Child", below, 100, 100, 20, 20); // under Above: drawn before it
    for (GameObject* go : {below, above, child})
        go->AddComponent<Probe>();

    Tap(60, 60);
    EXPECT_THAT(TakeJournal(),
                ElementsAre("Above.Enter", "Above.Move", "Above.Down", "Above.InitDrag", "Above.Up", "Above.Click"));

    Tap(10, 10);
    EXPECT_THAT(TakeJournal(), ElementsAre("Above.Exit", "Below.Enter", "Below.Move", "Below.Down", "Below.InitDrag",
                                           "Below.Up", "Below.Click"));

    above->GetComponent<Image>()->raycastTarget = false;
    Tap(105, 105);
    EXPECT_THAT(TakeJournal(), ElementsAre("Child.Enter", "Child.Move", "Below.Move", "Child.Down", "Child.InitDrag",
                                           "Child.Up", "Child.Click"));

    // The order of hits is the drawing order, reversed.
    above->GetComponent<Image>()->raycastTarget = true;
    std::vector<RaycastResult> hits = EventSystem::RaycastAll({105, 105});
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject.Get(), above);
    EXPECT_EQ(hits[1].gameObject.Get(), child);
    EXPECT_EQ(hits[2].gameObject.Get(), below);
    EXPECT_TRUE(EventSystem::RaycastAll({1000, 600}).empty());
}

TEST_F(PointerTest, AHigherCanvasSortingOrderIsOnTop)
{
    GameObject* front = MakeCanvas("Front", 5);
    GameObject* back = MakeCanvas("Back", 0);
    MakeImage("FrontImage", front, 0, 0, 100, 100);
    MakeImage("BackImage", back, 0, 0, 100, 100);
    std::vector<RaycastResult> hits = EventSystem::RaycastAll({50, 50});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject->name(), "FrontImage");

    // Outside any canvas nothing is drawn, so nothing is hit; inactive and disabled graphics neither.
    GameObject* loose = GameObject::Create("Loose");
    loose->AddComponent<RectTransform>();
    loose->AddComponent<Image>();
    front->SetActive(false);
    back->GetComponentInChildren<Image>()->SetEnabled(false);
    EXPECT_TRUE(EventSystem::RaycastAll({50, 50}).empty());
}

TEST_F(PointerTest, RotatedAndFlattenedRectanglesAreHitWhereTheyAre)
{
    GameObject* canvas = MakeCanvas();
    // A 100 x 100 square centred on (300, 300), turned by 45 degrees: a diamond.
    GameObject* diamond = MakeImage("Diamond", canvas, 300, 300, 100, 100);
    auto* rt = static_cast<RectTransform*>(diamond->transform());
    rt->SetPivot({0.5f, 0.5f});
    rt->SetLocalEulerAngles({0, 0, 45});
    GameObject* flat = MakeImage("Flat", canvas, 600, 300, 100, 100);
    flat->transform()->SetLocalScale({0, 1, 1});

    EXPECT_EQ(EventSystem::RaycastAll({300, 300}).size(), 1u);
    EXPECT_EQ(EventSystem::RaycastAll({300, 365}).size(), 1u) << "the diamond's top reaches 70 px up";
    EXPECT_TRUE(EventSystem::RaycastAll({345, 345}).empty()) << "the unrotated square's corner is outside";
    EXPECT_TRUE(EventSystem::RaycastAll({600, 350}).empty()) << "a zero scale covers nothing";
}

TEST_F(PointerTest, RectMasksClipWhatThePointerHits)
{
    GameObject* canvas = MakeCanvas();
    MakeImage("Below", canvas, 0, 0, 400, 400)->AddComponent<ClickProbe>();
    // A list clipped to [100, 300] x [100, 200], its viewport to [150, 350] x [100, 200]: rows
    // show in the part they share.
    GameObject* list = MakeRect("List", canvas, 100, 100, 200, 100);
    list->AddComponent<RectMask2D>();
    GameObject* viewport = MakeRect("Viewport", list, 50, 0, 200, 100);
    viewport->AddComponent<RectMask2D>();
    GameObject* content = MakeRect("Content", viewport, 0, 0, 200, 100);
    MakeImage("Row", content, -40, 0, 240, 50)->AddComponent<ClickProbe>();  // [110, 350] x [100, 150]
    MakeImage("Next", content, 0, -60, 200, 50)->AddComponent<ClickProbe>(); // below the list

    const struct
    {
        float x, y;
        const char* taker;
    } taps[] = {
        {200, 125, "Row.Click"},   // inside both masks
        {120, 125, "Below.Click"}, // the viewport clips it
        {320, 125, "Below.Click"}, // the list clips it
        {200, 65, "Below.Click"},  // scrolled out below
    };
    for (const auto& tap : taps)
    {
        Tap(tap.x, tap.y);
        EXPECT_THAT(TakeJournal(), ElementsAre(tap.taker)) << tap.x << ", " << tap.y;
    }

    // Scrolled up by 60, the next row shows and the first one leaves.
    static_cast<RectTransform*>(content->transform())->SetAnchoredPosition({0, 60});
    Tap(200, 125);
    EXPECT_THAT(TakeJournal(), ElementsAre("Next.Click"));
    Tap(200, 205);
    EXPECT_THAT(TakeJournal(), ElementsAre("Below.Click"));

    // A disabled mask clips nothing.
    list->GetComponent<RectMask2D>()->SetEnabled(false);
    viewport->GetComponent<RectMask2D>()->SetEnabled(false);
    Tap(200, 205);
    EXPECT_THAT(TakeJournal(), ElementsAre("Row.Click"));
}

TEST_F(PointerTest, EnterAndExitComeInPairsUpToTheCommonParent)
{
    GameObject* canvas = MakeCanvas();
    GameObject* panel = MakeImage("Panel", canvas, 0, 0, 400, 400);
    GameObject* a = MakeImage("A", panel, 0, 0, 100, 100);
    GameObject* b = MakeImage("B", panel, 200, 0, 100, 100);
    for (GameObject* go : {panel, a, b})
        go->AddComponent<Probe>();

    SendMouseMove(50, 50);
    Frames(1);
    EXPECT_THAT(TakeJournal(), ElementsAre("A.Enter", "Panel.Enter", "A.Move", "Panel.Move"));
    SendMouseMove(250, 50);
    Frames(1);
    EXPECT_THAT(TakeJournal(), ElementsAre("A.Exit", "B.Enter", "B.Move", "Panel.Move"));
    Frames(1);
    EXPECT_TRUE(TakeJournal().empty()) << "a resting pointer sends nothing";
    SendMouseMove(1000, 600);
    Frames(1);
    EXPECT_THAT(TakeJournal(), ElementsAre("B.Exit", "Panel.Exit"));
}

TEST_F(PointerTest, DragEventsComeInOrderAndADragIsNoClick)
{
    GameObject* canvas = MakeCanvas();
    MakeImage("Handle", canvas, 0, 0, 100, 100)->AddComponent<Probe>();

    SendMouseButton(10, 10, true);
    Frames(1);
    SendMouseMove(15, 10); // within the threshold: no drag yet
    Frames(1);
    SendMouseMove(40, 10);
    Frames(1);
    SendMouseMove(60, 10);
    Frames(1);
    SendMouseButton(60, 10, false);
    Frames(1);
    std::vector<std::string> j = TakeJournal();
    std::erase_if(j, [](const std::string& s) { return s.ends_with("Move") || s.ends_with("Enter"); });
    EXPECT_THAT(j, ElementsAre("Handle.Down", "Handle.InitDrag", "Handle.BeginDrag", "Handle.Drag 25", "Handle.Drag 20",
                               "Handle.Up", "Handle.EndDrag"));
}

TEST_F(PointerTest, APressReleasedElsewhereIsNoClick)
{
    GameObject* canvas = MakeCanvas();
    MakeImage("A", canvas, 0, 0, 100, 100)->AddComponent<Probe>();
    MakeImage("B", canvas, 200, 0, 100, 100)->AddComponent<Probe>();
    SendMouseButton(50, 50, true);
    Frames(1);
    SendMouseMove(250, 50);
    SendMouseButton(250, 50, false);
    Frames(1);
    std::vector<std::string> j = TakeJournal();
    EXPECT_EQ(std::count(j.begin(), j.end(), "A.Click") + std::count(j.begin(), j.end(), "B.Click"), 0);
    EXPECT_NE(std::find(j.begin(), j.end(), "A.Up"), j.end()) << "the pressed object hears the release";
}

TEST_F(PointerTest, ParentsReceiveWhatTheChildHasNoHandlerFor)
{
    GameObject* canvas = MakeCanvas();
    GameObject* parent = MakeImage("Parent", canvas, 0, 0, 300, 300);
    parent->AddComponent<Probe>();
    GameObject* child = MakeImage("Child", parent, 10, 10, 100, 100);
    child->AddComponent<ClickProbe>();
    MakeImage("Label", child, 0, 0, 50, 50); // no handler at all

    Tap(20, 20);
    // Down and up bubble past the click-only child to the parent; the click stops at the child,
    // which is not the pressed object, so no click.
    std::vector<std::string> j = TakeJournal();
    EXPECT_THAT(j, testing::Contains("Parent.Down"));
    EXPECT_THAT(j, testing::Contains("Parent.Up"));
    EXPECT_EQ(std::count(j.begin(), j.end(), "Child.Click"), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "Parent.Click"), 0);

    // Without a down handler above it, the click handler's object takes the press and the click.
    Object::DestroyImmediate(parent->GetComponent<Probe>());
    Tap(20, 20);
    EXPECT_THAT(TakeJournal(), ElementsAre("Child.Click"));
}

TEST_F(PointerTest, FingersArePointersOfTheirOwn)
{
    GameObject* canvas = MakeCanvas();
    MakeImage("A", canvas, 0, 0, 100, 100)->AddComponent<Probe>();
    MakeImage("B", canvas, 200, 0, 100, 100)->AddComponent<Probe>();
    SendFinger(SDL_FINGERDOWN, 1, 50, 50);
    SendFinger(SDL_FINGERDOWN, 2, 250, 50);
    Frames(1);
    EXPECT_THAT(TakeJournal(), ElementsAre("A.Enter", "A.Down", "A.InitDrag", "B.Enter", "B.Down", "B.InitDrag"));
    SendFinger(SDL_FINGERUP, 2, 250, 50);
    Frames(1);
    EXPECT_THAT(TakeJournal(), ElementsAre("B.Up", "B.Click", "B.Exit"));
    SendFinger(SDL_FINGERUP, 1, 50, 50);
    Frames(1);
    EXPECT_THAT(TakeJournal(), ElementsAre("A.Up", "A.Click", "A.Exit"));
    Frames(1);
    EXPECT_TRUE(TakeJournal().empty()) << "the mouse resting where the finger lifted hovers nothing";
}

TEST_F(PointerTest, ReturnSubmitsToTheSelectedWidget)
{
    GameObject* canvas = MakeCanvas();
    GameObject* go = MakeImage("Ok", canvas, 0, 0, 100, 100);
    int clicks = 0;
    go->AddComponent<Button>()->onClick.AddListener([&clicks] { ++clicks; });
    Tap(50, 50);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), go);
    SendKey(SDLK_RETURN, true);
    Frames(1);
    EXPECT_EQ(clicks, 2);
    Tap(900, 500); // a press on nothing clears the selection
    EXPECT_EQ(EventSystem::currentSelectedGameObject(), nullptr);
}

TEST_F(PointerTest, WidgetsReactToThePointer)
{
    GameObject* canvas = MakeCanvas();
    auto* button = MakeImage("Button", canvas, 0, 0, 100, 50)->AddComponent<Button>();
    MakeRect("Label", button->gameObject(), 0, 0, 100, 50)->AddComponent<Text>()->raycastTarget = true;
    auto* toggle = MakeImage("Toggle", canvas, 0, 100, 50, 50)->AddComponent<Toggle>();
    auto* slider = MakeImage("Slider", canvas, 200, 0, 400, 20)->AddComponent<Slider>();
    slider->maxValue = 100.0f;
    std::vector<std::string> seen;
    button->onClick.AddListener([&seen] { seen.push_back("click"); });
    toggle->onValueChanged.AddListener([&seen](bool on) { seen.push_back(on ? "on" : "off"); });

    Tap(50, 25); // on the button's label: the press bubbles up to the button
    Tap(25, 125);
    Tap(25, 125);
    button->interactable = false;
    Tap(50, 25);
    EXPECT_EQ(seen, (std::vector<std::string>{"click", "on", "off"}));

    // The slider follows the press and the drag, from its left edge to its right, and stays in range.
    SendMouseButton(300, 10, true);
    Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 25.0f);
    SendMouseMove(302, 10);
    Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 25.5f) << "no drag threshold for a slider";
    SendMouseMove(1000, 10);
    Frames(1);
    EXPECT_FLOAT_EQ(slider->value(), 100.0f);
    SendMouseButton(1000, 10, false);
    Frames(1);
}

TEST_F(PointerTest, AnInputFieldEditsFromClickToReturnOrDeselect)
{
    GameObject* canvas = MakeCanvas();
    auto* field = MakeImage("Field", canvas, 0, 0, 200, 40)->AddComponent<InputField>();
    std::vector<std::string> ended;
    field->onEndEdit.AddListener([&ended](std::string t) { ended.push_back(t); });

    SendText("ignored");
    Frames(1);
    EXPECT_EQ(field->text(), "") << "typing reaches a field only while it is edited";

    Tap(10, 10);
    EXPECT_TRUE(field->isFocused());
    SendText("ab\xC3\xA9");
    Frames(1);
    SendKey(SDLK_BACKSPACE, true);
    Frames(1);
    EXPECT_EQ(field->text(), "ab") << "backspace removes the whole last character";
    SendKey(SDLK_RETURN, true);
    Frames(1);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"ab"}));

    Tap(10, 10);
    SendText("c");
    Frames(1);
    Tap(900, 500);
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"ab", "abc"}));
}

TEST_F(PointerTest, ADropdownOpensItsListBelowAndAClickedRowChoosesItsOption)
{
    GameObject* canvas = MakeCanvas();
    // Screen rows 400..430: the list's rows lie at 370..400 and 340..370.
    auto* dropdown = MakeImage("Dropdown", canvas, 100, 400, 200, 30)->AddComponent<Dropdown>();
    dropdown->AddOptions({"one", "two", "three"});
    std::vector<int> chosen;
    dropdown->onValueChanged.AddListener([&chosen](int i) { chosen.push_back(i); });

    Tap(150, 415);
    EXPECT_TRUE(dropdown->IsExpanded());
    Tap(150, 355); // the second row, right after: the GUI owes the first tap's release
    Frames(1);
    EXPECT_TRUE(chosen.empty());
    Frames(1); // the GUI sees the release a frame after the press
    EXPECT_EQ(chosen, (std::vector<int>{1}));
    EXPECT_FALSE(dropdown->IsExpanded());

    Tap(150, 415);
    Frames(1);
    Tap(900, 100); // outside: closes, nothing chosen
    Frames(1);
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(chosen, (std::vector<int>{1}));

    dropdown->interactable = false;
    Tap(150, 415);
    EXPECT_FALSE(dropdown->IsExpanded());
}

TEST_F(PointerTest, ClickDeliversToTheObjectEvenUnderAnother)
{
    GameObject* canvas = MakeCanvas();
    auto* agree = MakeImage("Agree", canvas, 0, 0, 100, 100)->AddComponent<Button>();
    MakeImage("Cover", canvas, 0, 0, 100, 100)->AddComponent<Probe>();
    int clicks = 0;
    agree->onClick.AddListener([&clicks] { ++clicks; });
    EXPECT_TRUE(EventSystem::Click(agree->gameObject()));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(TakeJournal().empty()) << "the covering object hears nothing";
    EXPECT_FALSE(EventSystem::Click(canvas)) << "nothing on the canvas takes a press";
}
} // namespace
} // namespace hk::test
