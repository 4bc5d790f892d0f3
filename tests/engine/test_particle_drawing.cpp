// Pixel probes of drawn particles: a world camera draws each system where its particles are,
// with their colours and sizes, in one drawing call per system; a system under a canvas is
// drawn by the canvas, in its place among the canvas's graphics.
#include "PictureFixture.h"

namespace hk::test
{
namespace
{
using namespace engine;

const Color32 BLACK{0, 0, 0, 255};

using ParticleDrawingTest = PictureTest;

// An object at `position` with a system that bursts `count` still particles when it wakes.
std::string Burst(const std::string& name, const std::string& transform, int count, float size,
                  const std::string& colour)
{
    return R"({ "name": ")" + name + R"(", "transform": { )" + transform +
           R"( }, "components": [ { "type": "ParticleSystem", "fields": { "startSpeed": 0, "startLifetime": 100,
               "emissionRate": 0, "bursts": "0:)" +
           std::to_string(count) + R"(", "startSize": )" + std::to_string(size) + R"(, "startColor": ")" + colour +
           R"(" } } ] })";
}

TEST_F(ParticleDrawingTest, TheWorldCameraDrawsEachSystemWhereItIsInOneCall)
{
    // 100 pixels a unit; the camera looks at (0.1, 0.05), which lands at the picture's centre (40, 30).
    SceneLoader::LoadSceneText(
        R"({ "objects": [ { "name": "Main Camera", "transform": { "position": [0.1, 0.05, 0] },
            "components": [ { "type": "Camera", "fields": { "orthographicSize": 0.3, "clearFlags": 2,
                              "backgroundColor": [0, 0, 0, 1] } } ] }, )" +
            Burst("Red", R"("position": [0.3, 0.15, 0])", 40, 0.1f, "#FF0000") + "," +
            Burst("Faint", R"("position": [-0.1, -0.05, 0])", 1, 0.2f, "#00FF0080") + "," +
            Burst("Big", R"("position": [0.1, -0.15, 0])", 3, 0.16f, "#0000FF") + "," +
            Burst("Empty", R"("position": [0, 0, 0])", 0, 0.1f, "#FFFFFF") + "] }",
        "fx.json");
    Runtime::Tick(0.02f);

    Renderer::RenderFrame(); // headless and unread: nothing is drawn
    EXPECT_EQ(Renderer::drawCalls(), 0);

    const auto picture = Picture();
    ASSERT_TRUE(picture);
    // The screen's clear, the camera's, then one call for each of the three systems with particles.
    EXPECT_EQ(Renderer::drawCalls(), 5);
    const struct
    {
        int x, y;
        Color32 expected;
    } probes[] = {
        {60, 20, {255, 0, 0, 255}}, // Red's centre
        {63, 20, {255, 0, 0, 255}}, // inside its 10 pixels
        {60, 27, BLACK},            // outside them
        {20, 40, {0, 128, 0, 255}}, // Faint: half green over black
        {25, 40, {0, 128, 0, 255}}, // inside its 20 pixels
        {40, 50, {0, 0, 255, 255}}, // Big's centre
        {45, 50, {0, 0, 255, 255}}, // inside its 16 pixels
        {40, 30, BLACK},            // Empty draws nothing
    };
    for (const auto& p : probes)
    {
        const Color32 c = picture->GetPixel(p.x, p.y);
        EXPECT_NEAR(c.r, p.expected.r, 2) << p.x << "," << p.y;
        EXPECT_NEAR(c.g, p.expected.g, 2) << p.x << "," << p.y;
        EXPECT_NEAR(c.b, p.expected.b, 2) << p.x << "," << p.y;
    }
}

TEST_F(ParticleDrawingTest, ColourAndSizeFollowTheParticlesLife)
{
    SceneLoader::LoadSceneText(
        R"({ "objects": [ { "name": "Main Camera", "components": [ { "type": "Camera", "fields": {
                 "orthographicSize": 0.3, "clearFlags": 2, "backgroundColor": [0, 0, 0, 1] } } ] },
             { "name": "Fade", "components": [ { "type": "ParticleSystem", "fields": { "startSpeed": 0,
                 "startLifetime": 1, "emissionRate": 0, "bursts": "0:1", "looping": false, "startSize": 0.2,
                 "startColor": "#FFFFFF", "sizeOverLifetime": "0:1 1:0",
                 "colorOverLifetime": "0:#FFFFFFFF 1:#FF000000" } } ] } ] })",
        "fade.json");
    Runtime::Tick(0.02f);
    auto picture = Picture();
    const Color32 young = picture->GetPixel(40, 30);
    EXPECT_GT(young.r, 240);
    EXPECT_GT(young.g, 230);
    EXPECT_NE(picture->GetPixel(47, 30), BLACK); // 20 pixels across
    Frames(25, 0.02f);                           // past half its life: 10 pixels across, half as opaque, redder
    picture = Picture();
    const Color32 centre = picture->GetPixel(40, 30);
    EXPECT_NEAR(centre.r, 122, 6);
    EXPECT_LT(centre.g, 70);
    EXPECT_EQ(picture->GetPixel(47, 30), BLACK);
}

TEST_F(ParticleDrawingTest, ASystemUnderACanvasIsDrawnInTheCanvasOrder)
{
    auto box = [](const std::string& name, int size, const std::string& colour)
    {
        return R"({ "name": ")" + name + R"(", "transform": { "type": "RectTransform", "sizeDelta": [)" +
               std::to_string(size) + "," + std::to_string(size) +
               R"(] }, "components": [ { "type": "Image", "fields": { "color": )" + colour + " } } ] }";
    };
    // A camera that would draw world particles far off the picture, had it drawn these.
    SceneLoader::LoadSceneText(
        R"({ "objects": [ { "name": "Main Camera", "components": [ { "type": "Camera", "fields": {
                 "orthographicSize": 0.3, "clearFlags": 2, "backgroundColor": [0, 0, 0, 1] } } ] },
             { "name": "Canvas", "transform": { "type": "RectTransform" }, "components": [ { "type": "Canvas" } ],
               "children": [ )" +
            box("Under", 30, "[1, 0, 0, 1]") + "," + Burst("Fx", R"("type": "RectTransform")", 5, 16.0f, "#00FF00") +
            "," + box("Over", 6, "[0, 0, 1, 1]") + "] } ] }",
        "canvas.json");
    Runtime::Tick(0.02f);
    const auto picture = Picture();
    // Canvas units are the screen's pixels: the particles cover 16 pixels about the centre
    // (40, 30), over Under and under Over.
    EXPECT_EQ(picture->GetPixel(40, 30), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(picture->GetPixel(45, 30), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(picture->GetPixel(40, 24), (Color32{0, 255, 0, 255}));
    EXPECT_EQ(picture->GetPixel(52, 30), (Color32{255, 0, 0, 255}));
    // Two clears (screen, camera), two images, one call for the system: the camera left it out.
    EXPECT_EQ(Renderer::drawCalls(), 5);
}
} // namespace
} // namespace hk::test
