// The guide mask: its hole's numbers, its shrinking on game time, what a real picture shows,
// and the pointer events it lets through, fed to Input as device events.

#include "app/GlobalObjs.h"
#include "engine/InputFixture.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Mathf.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Button.h"
#include "ui/EventPermeate.h"
#include "ui/GuideMaskBhv.h"
#include "ui/WidgetRegistration.h"

#include <cmath>
#include <gmock/gmock.h>

namespace hk::test
{
namespace
{
using namespace hk::engine;
using ::testing::ElementsAre;

// Canvas 200 x 100, its centre the origin: Ok is 40 x 30 around (50, 20), Small 6 x 8 around
// (-60, -20); the mask covers everything.
const char* SCENE = R"({"objects": [{"name": "Canvas", "transform": {"type": "RectTransform"},
    "components": [{"type": "Canvas"}], "children": [
    {"name": "Back", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
        "sizeDelta": [0, 0]}, "components": [{"type": "Image"}]},
    {"name": "Ok", "transform": {"type": "RectTransform", "sizeDelta": [40, 30], "anchoredPosition": [50, 20]},
        "components": [{"type": "Image", "fields": {"color": [0, 1, 0, 1]}}, {"type": "Button"}]},
    {"name": "Small", "transform": {"type": "RectTransform", "sizeDelta": [6, 8], "anchoredPosition": [-60, -20]},
        "components": [{"type": "Image"}]},
    {"name": "Mask", "transform": {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
        "sizeDelta": [0, 0]}, "components": [{"type": "Image", "fields": {"color": [0, 0, 0, 0.8]}},
        {"type": "GuideMaskBhv"}, {"type": "EventPermeate"}]}]}]})";

// Notes the pointer events it gets, one interface per component kind.
class PressProbe : public Behaviour, public IPointerDownHandler, public IPointerUpHandler
{
public:
    void OnPointerDown(PointerEventData&) override { Journal().push_back(name() + ".Down"); }
    void OnPointerUp(PointerEventData&) override { Journal().push_back(name() + ".Up"); }
};
class SubmitProbe : public Behaviour, public ISubmitHandler
{
public:
    void OnSubmit(BaseEventData&) override { Journal().push_back(name() + ".Submit"); }
};
class ClickProbe : public Behaviour, public IPointerClickHandler
{
public:
    void OnPointerClick(PointerEventData&) override { Journal().push_back(name() + ".Click"); }
};

class GuideMaskTest : public PointerTest
{
protected:
    void SetUp() override
    {
        PointerTest::SetUp();
        Screen::SetResolution(200, 100);
        RegisterWidgetComponents();
        SceneLoader::LoadSceneText(SCENE, "guide.json");
        GlobalObjs::s_canvas = GameObject::Find("Canvas")->GetComponent<Canvas>();
        mask = GameObject::Find("Canvas/Mask")->GetComponent<GuideMaskBhv>();
        ok = GameObject::Find("Canvas/Ok");
        small = GameObject::Find("Canvas/Small");
        Frames(1);
    }
    void TearDown() override
    {
        PointerTest::TearDown();
        GlobalObjs::s_canvas = nullptr;
        Renderer::Shutdown();
        Screen::SetResolution(Screen::DEFAULT_WIDTH, Screen::DEFAULT_HEIGHT);
    }
    float Radius() const { return mask->material->GetFloat("_Silder"); }
    Vector4 Centre() const { return mask->material->GetVector("_Center"); }
    // Frames of 1/60 s until the radius stops changing, at most `limit`; how many it took.
    int Settle(int limit = 600)
    {
        for (int i = 0; i < limit; ++i)
        {
            const unsigned long long version = mask->material->version();
            Frames(1, 1.0f / 60.0f);
            if (mask->material->version() == version)
                return i;
        }
        return limit;
    }
    static std::shared_ptr<Texture2D> Picture()
    {
        Renderer::RequestPicture();
        Renderer::RenderFrame();
        return Renderer::TakePicture();
    }
    // A picture pixel at a screen point (y up).
    static Color32 At(const Texture2D& picture, int x, int y) { return picture.GetPixel(x, 99 - y); }

    GuideMaskBhv* mask = nullptr;
    GameObject* ok = nullptr;
    GameObject* small = nullptr;
};

TEST(SmoothDamp, OneStepFollowsTheCriticallyDampedFormulaAndNeverOvershoots)
{
    // omega = 2 / 0.3, x = omega * 0.1; exp ~ 1 / (1 + x + 0.48 x^2 + 0.235 x^3) = 0.512916.
    float velocity = 0.0f;
    EXPECT_NEAR(Mathf::SmoothDamp(1.0f, 0.0f, velocity, 0.3f, Mathf::Infinity, 0.1f), 0.854860f, 1e-5f);
    EXPECT_NEAR(velocity, -2.279627f, 1e-5f);

    // In small steps it follows the spring's exact path, x0 (1 + w t) e^(-w t), and never passes the target.
    float current = 100.0f;
    velocity = 0.0f;
    for (int i = 0; i < 18; ++i)
    {
        current = Mathf::SmoothDamp(current, 0.0f, velocity, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
        ASSERT_GT(current, 0.0f);
    }
    EXPECT_NEAR(current, 100.0f * 3.0f * std::exp(-2.0f), 0.5f);
    // A step far too long lands on the target and stops there.
    EXPECT_EQ(Mathf::SmoothDamp(1.0f, 0.5f, velocity, 0.3f, Mathf::Infinity, 100.0f), 0.5f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST_F(GuideMaskTest, EachStepOpensTheHoleOverTheScreenThenShrinksItOntoTheTarget)
{
    mask->DoGuide(ok);
    EXPECT_EQ(mask->material->shaderName(), "UI/GuideMask");
    EXPECT_EQ(Centre(), (Vector4{50, 20, 0, 0}));
    EXPECT_FLOAT_EQ(mask->diameter, 25.0f); // half of the 40 x 30 diagonal
    EXPECT_FLOAT_EQ(Radius(), std::hypot(150.0f, 70.0f)) << "to the farthest screen corner";
    EXPECT_EQ(GameObject::Find("Canvas/Mask")->GetComponent<EventPermeate>()->target.Get(), ok);

    Frames(1, 1.0f / 60.0f);
    const float afterOneFrame = Radius();
    EXPECT_LT(afterOneFrame, std::hypot(150.0f, 70.0f));
    EXPECT_GT(afterOneFrame, 25.0f);
    EXPECT_LT(Settle(), 600);
    EXPECT_NEAR(Radius(), 25.0f, 0.01f);
    // Settled: frames no longer write the material.
    const unsigned long long version = mask->material->version();
    Frames(30, 1.0f / 60.0f);
    EXPECT_EQ(mask->material->version(), version);

    // A smaller widget: the hole covers the screen again first, then shrinks to it.
    mask->DoGuide(small);
    EXPECT_EQ(Centre(), (Vector4{-60, -20, 0, 0}));
    EXPECT_FLOAT_EQ(Radius(), std::hypot(160.0f, 70.0f));
    Settle();
    EXPECT_NEAR(Radius(), 5.0f, 0.01f);

    // Without an argument the step repeats on the stored target.
    mask->DoGuide();
    EXPECT_EQ(mask->target.Get(), small);
    EXPECT_FLOAT_EQ(Radius(), std::hypot(160.0f, 70.0f));
    EXPECT_EQ(Centre(), (Vector4{-60, -20, 0, 0}));
}

TEST_F(GuideMaskTest, APictureShowsTheTargetThroughTheHoleAndDarkensTheRest)
{
    mask->DoGuide(ok);
    auto picture = Picture();
    EXPECT_EQ(At(*picture, 5, 5), (Color32{255, 255, 255, 255})) << "the opened hole covers the screen";
    Settle();
    picture = Picture();
    EXPECT_EQ(At(*picture, 150, 70), (Color32{0, 255, 0, 255})) << "the target's centre";
    EXPECT_EQ(At(*picture, 165, 80), (Color32{0, 255, 0, 255})) << "inside the hole, near its edge";
    const Color32 far = At(*picture, 5, 5);
    EXPECT_LE(far.r, 53);
    EXPECT_EQ(far.r, far.g);
    const Color32 outsideTheHole = At(*picture, 150, 97);
    EXPECT_LE(outsideTheHole.r, 53) << "27 units above the centre, past the radius of 25";
}

TEST_F(GuideMaskTest, OnlyTheTargetReceivesTheTapsThatLandOnIt)
{
    for (GameObject* go : {ok, small})
    {
        go->AddComponent<PressProbe>();
        go->AddComponent<SubmitProbe>();
        go->AddComponent<ClickProbe>();
    }
    int presses = 0;
    ok->GetComponent<Button>()->onClick.AddListener([&] { ++presses; });
    mask->DoGuide(ok);

    Tap(140, 65);
    EXPECT_THAT(TakeJournal(), ElementsAre("Ok.Down", "Ok.Up", "Ok.Submit", "Ok.Click"));
    EXPECT_EQ(presses, 1) << "a button takes submit and click as one press";

    Tap(-60 + 100, -20 + 50); // on Small, which is not the target
    Tap(5, 5);                // on nothing but the background
    EXPECT_THAT(TakeJournal(), ElementsAre());
    EXPECT_EQ(presses, 1);

    // The next step moves the way through.
    mask->DoGuide(small);
    Tap(40, 30);
    EXPECT_THAT(TakeJournal(), ElementsAre("Small.Down", "Small.Up", "Small.Submit", "Small.Click"));
    Tap(150, 70);
    EXPECT_THAT(TakeJournal(), ElementsAre());
}

TEST_F(GuideMaskTest, AStepWithoutATargetOrCanvasIsOneErrorLine)
{
    log.Clear();
    mask->DoGuide();
    ASSERT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("no target"));
    EXPECT_EQ(mask->material, nullptr);

    GlobalObjs::s_canvas = nullptr;
    log.Clear();
    mask->DoGuide(ok);
    ASSERT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("no canvas"));
}
} // namespace
} // namespace hk::test
