// Pixel probes of the renderer: what a headless picture shows for images, labels, masks and
// the two pixel shaders, and that a headless frame without a reader draws nothing.
#include "PictureFixture.h"
#include "engine/assets/Material.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/SceneLoader.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/PixelShaders.h"
#include "engine/render/Renderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Window.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

#include <SDL.h>
#include <cstdlib>

namespace hk::test
{
namespace
{
using namespace engine;

// Pictures here are 80 x 60 pixels with their centre at (40, 30). Canvas y grows upwards but
// picture rows grow downwards, so an anchoredPosition of [0, -20] is centred on row 50.
class RenderTest : public PictureTest
{
protected:
    // An overlay canvas over the screen with `children` (JSON objects) on it.
    static void LoadCanvas(const std::string& children)
    {
        // The children go into the JSON array as raw text, so a caller with several objects must
        // put the commas between them itself.
        SceneLoader::LoadSceneText(R"({ "objects": [ { "name": "Canvas", "transform": { "type": "RectTransform" },
            "components": [ { "type": "Canvas" } ], "children": [ )" +
                                       children + "] } ] }",
                                   "render.json");
        // The loaded scene gets one tick before a test looks up its objects or takes a picture.
        Runtime::Tick(0.02f);
    }
    static GameObject* Find(const char* path) { return GameObject::Find(path); }
};

// Joins raw JSON fragments without escaping. `rect` must not be empty, because a comma is already
// written before it; `components` may be. No comma follows the object, so callers add "," between
// boxes.
std::string Box(const std::string& name, const std::string& rect, const std::string& components)
{
    return R"({ "name": ")" + name + R"(", "transform": { "type": "RectTransform", )" + rect +
           R"( }, "components": [ )" + components + "] }";
}

// Counts the pixels that are not exactly `from`. The upper bounds are exclusive: (66, 26, 75, 35)
// looks at 9 x 9 = 81 pixels, and an empty range gives 0.
int Differs(const Texture2D& picture, int x0, int y0, int x1, int y1, Color32 from)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            count += picture.GetPixel(x, y) != from;
    return count;
}

// What a probe expects where nothing was drawn: opaque black, not the all-zero Color32{}.
const Color32 BLACK{0, 0, 0, 255};

// White under 80 % black: 51, give or take the blender's rounding.
bool Dimmed(Color32 c)
{
    // 255 x 0.2 is 51, with two steps allowed either way. Equal channels are required too, so a
    // tinted pixel of the right brightness fails.
    return c.r >= 49 && c.r <= 53 && c.g == c.r && c.b == c.r;
}

// Frames are rendered first without a reader and then through Picture(), over the same scene, so
// the change from 0 to 2 draw calls comes from the reading alone.
TEST_F(RenderTest, HeadlessFrameWithoutReaderDrawsNothing)
{
    LoadCanvas(Box("Blue", R"("sizeDelta": [20, 20])", R"({ "type": "Image", "fields": { "color": [0, 0, 1, 1] } })"));
    Renderer::RenderFrame();
    EXPECT_EQ(Renderer::drawCalls(), 0);
    // drawCalls() speaks for the last frame and totalDrawCalls() keeps adding up, so the total
    // must stand still over another unread frame.
    const long before = Renderer::totalDrawCalls();
    Renderer::RenderFrame();
    EXPECT_EQ(Renderer::totalDrawCalls(), before);
    ASSERT_TRUE(Picture());
    EXPECT_EQ(Renderer::drawCalls(), 2); // the screen's clear and the image
}

TEST_F(RenderTest, ImageShowsItsColourAtItsCentreAndNothingOutside)
{
    LoadCanvas(Box("Blue", R"("sizeDelta": [20, 10], "anchoredPosition": [10, 0])",
                   R"({ "type": "Image", "fields": { "color": [0, 0, 1, 1] } })"));
    const auto picture = Picture();
    // The screen centre is (40, 30); the image's (50, 30), 20 x 10.
    EXPECT_EQ(picture->GetPixel(50, 30), (Color32{0, 0, 255, 255}));
    // The image covers x 40..60 and y 25..35, so this probe lies two pixels left of it and the
    // next one two pixels below.
    EXPECT_EQ(picture->GetPixel(38, 30), BLACK);
    EXPECT_EQ(picture->GetPixel(50, 37), BLACK);
}

TEST_F(RenderTest, SpriteFromAnAtlasNamedInTheSceneAndMissingOnesDrawNothing)
{
    auto texture = std::make_shared<Texture2D>(4, 2, "atlas.png");
    std::vector<Color32> pixels(8, Color32{255, 0, 0, 255});
    // Pixels are stored row by row, index = y * 4 + x, so 2, 3, 6 and 7 are the right two columns
    // of both rows. The left half stays red.
    for (int i : {2, 3, 6, 7})
        pixels[static_cast<std::size_t>(i)] = {0, 200, 0, 255};
    texture->SetPixels(0, 0, 4, 2, pixels);
    std::string error;
    // The callback answers every path with the texture made above, so no atlas.png has to exist on
    // disk.
    std::shared_ptr<Asset> atlas = SpriteAtlas::Parse(
        "ui.spriteatlas", R"({ "texture": "atlas.png", "sprites": [ { "name": "green", "rect": [2, 0, 2, 2] } ] })",
        [&](std::string_view) -> std::shared_ptr<Asset> { return texture; }, error);
    ASSERT_TRUE(atlas) << error;
    // Must be installed before LoadCanvas, since loading the scene is what asks for the assets.
    // Other paths, such as UI/broken.png, get null.
    SceneLoader::SetAssetLoader([&](const std::string& path) { return path == "UI/ui.spriteatlas" ? atlas : nullptr; });
    LoadCanvas(
        Box("Icon", R"("sizeDelta": [20, 20])",
            R"({ "type": "Image", "fields": { "sprite": { "atlas": "UI/ui.spriteatlas", "name": "green" } } })") +
        "," +
        Box("Gone", R"("sizeDelta": [10, 10], "anchoredPosition": [30, 0])",
            R"({ "type": "Image", "fields": { "sprite": { "atlas": "UI/ui.spriteatlas", "name": "nope" } } })") +
        "," +
        Box("NoTexture", R"("sizeDelta": [10, 10], "anchoredPosition": [-30, 0])",
            R"({ "type": "RawImage", "fields": { "texture": "UI/broken.png" } })"));
    // Two different failures: here the atlas was found but lacks the sprite, below the asset
    // itself was not found.
    EXPECT_TRUE(log.Contains("has no sprite 'nope'"));
    EXPECT_TRUE(log.Contains("field 'texture': no texture 'UI/broken.png'"));
    const auto picture = Picture();
    // Green proves that the sprite's rectangle was used; the texture's left half would show red.
    EXPECT_EQ(picture->GetPixel(40, 30), (Color32{0, 200, 0, 255}));
    // "Gone" covers x 65..75 and y 25..35, "NoTexture" x 5..15 on the same rows. Neither may leave
    // a pixel, not even a plain box in the image's colour.
    EXPECT_EQ(Differs(*picture, 66, 26, 75, 35, BLACK), 0);
    EXPECT_EQ(Differs(*picture, 5, 26, 14, 35, BLACK), 0);
    // Code that gives the graphic an asset makes it draw again.
    auto* gone = Find("Canvas/Gone")->GetComponent<Image>();
    // The atlas is held as a plain Asset, hence the cast. The assetMissing flag left by the failed
    // lookup is cleared along with the new sprite.
    gone->sprite = std::dynamic_pointer_cast<SpriteAtlas>(atlas)->GetSprite("green");
    gone->assetMissing = false;
    EXPECT_EQ(Picture()->GetPixel(70, 30), (Color32{0, 200, 0, 255}));
}

TEST_F(RenderTest, LabelPixelsLieInsideItsRectangleAndAnUnchangedLabelIsOneCopy)
{
    // The rectangle covers x 10..70 and y 15..45 of the picture.
    LoadCanvas(Box("Label", R"("sizeDelta": [60, 30])",
                   R"({ "type": "Text", "fields": { "text": "Hi 你好", "fontSize": 16, "alignment": 4 } })"));
    const auto picture = Picture();
    // A loose lower bound, as the exact number of lit pixels depends on the font's glyphs.
    EXPECT_GT(Differs(*picture, 10, 15, 70, 45, BLACK), 20);
    // The full-width strips above and below the rectangle, rows 0..14 and 45..59, must stay
    // untouched.
    EXPECT_EQ(Differs(*picture, 0, 0, 80, 15, BLACK) + Differs(*picture, 0, 45, 80, 60, BLACK), 0);
    ASSERT_TRUE(Picture());
    // The second picture of the same label still takes two calls: the clear and one copy for the
    // whole text, not one for each glyph.
    EXPECT_EQ(Renderer::drawCalls(), 2);
}

TEST_F(RenderTest, LabelsWrapOrOverflowAndTakeColoursFromMarkup)
{
    // Three words that fit only one to a line in 40 pixels: wrapped, the second line shows;
    // overflowing, one line runs past the rectangle's right side.
    const std::string words = R"("text": "wide wide <color=#ff0000>wide</color>", "fontSize": 14)";
    // Both labels share the same words and size; only the horizontalOverflow of "Long" differs, so
    // it alone accounts for the second label running on.
    LoadCanvas(Box("Wrapped", R"("sizeDelta": [40, 60], "anchoredPosition": [-20, 0])",
                   R"({ "type": "Text", "fields": { )" + words + " } }") +
               "," +
               Box("Long", R"("sizeDelta": [40, 20], "anchoredPosition": [0, -20])",
                   R"({ "type": "Text", "fields": { )" + words + R"(, "horizontalOverflow": 1 } })"));
    const auto picture = Picture();
    // Wrapped: the rectangle spans x 0..40, y 0..60; its second line lies below y 20.
    EXPECT_GT(Differs(*picture, 0, 20, 40, 38, BLACK), 5);
    // Right of "Wrapped" and above "Long", which starts at row 40: a lit pixel here would mean
    // that the first label did not wrap.
    EXPECT_EQ(Differs(*picture, 40, 0, 80, 40, BLACK), 0);
    int red = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 40; ++x)
        {
            const Color32 c = picture->GetPixel(x, y);
            // White and grey pixels have equal channels and are never counted. The limit of 120
            // lets in the darker, smoothed edges of red glyphs.
            red += c.r > 120 && c.g < 60 && c.b < 60;
        }
    EXPECT_GT(red, 5);
    // Overflowing: the rectangle spans x 20..60, y 40..60; the line runs on past x 60.
    EXPECT_GT(Differs(*picture, 60, 40, 80, 60, BLACK), 5);
}

TEST_F(RenderTest, MissingFontFallsBackToTheDefaultWithOneWarning)
{
    LoadCanvas(Box("A", R"("sizeDelta": [60, 20], "anchoredPosition": [0, 15])",
                   R"({ "type": "Text", "fields": { "text": "abc", "font": "/nowhere/font.ttf" } })") +
               "," +
               Box("B", R"("sizeDelta": [60, 20], "anchoredPosition": [0, -15])",
                   R"({ "type": "Text", "fields": { "text": "def", "font": "/nowhere/font.ttf" } })"));
    const auto picture = Picture();
    (void)Picture();
    // Two labels name the same font and two pictures were taken, so a warning for each label or
    // each frame would give more than one.
    EXPECT_EQ(log.Count(LogType::Warning), 1u);
    EXPECT_TRUE(log.Contains("cannot open the font '/nowhere/font.ttf'"));
    // "A" covers rows 5..25 and "B" rows 35..55; both must show text although their font cannot be
    // opened.
    EXPECT_GT(Differs(*picture, 10, 5, 70, 25, BLACK), 10);
    EXPECT_GT(Differs(*picture, 10, 35, 70, 55, BLACK), 10);
}

TEST_F(RenderTest, WorldCameraDrawsSpritesAndWorldPassesUnderTheCanvas)
{
    auto texture = std::make_shared<Texture2D>(10, 10, "dot.png");
    texture->SetPixels(0, 0, 10, 10, std::vector<Color32>(100, Color32{255, 128, 0, 255}));
    GameObject* camera = GameObject::Create("Main Camera");
    auto* cam = camera->AddComponent<Camera>();
    // The size is half the view's height: 2 x 0.3 = 0.6 units over 60 pixels.
    cam->orthographicSize = 0.3f; // 60 pixels high: 100 pixels a unit
    cam->clearFlags = CLEAR_SOLID_COLOR;
    // A blue of 0.5 is 127.5 of 255 and is expected as 128 in the picture.
    cam->backgroundColor = {0, 0, 0.5f, 1};
    GameObject* dot = GameObject::Create("Dot");
    // 0.2 units at 100 pixels a unit is 20 pixels right of the centre, which is pixel (60, 30).
    dot->transform()->SetPosition({0.2f, 0.0f, 0.0f});
    dot->AddComponent<SpriteRenderer>()->sprite = Sprite::Create(texture, Rect{0, 0, 10, 10});
    int passes = 0;
    const int handle = Renderer::AddWorldPass(
        [&](const WorldView& view)
        {
            ++passes;
            EXPECT_EQ(view.WorldToPixel({0.2f, 0.0f, 0.0f}), (Vector2{60, 30}));
        });
    Runtime::Tick(0.02f);
    const auto picture = Picture();
    // The pass refers to the local counter, so it must be removed before the test returns.
    Renderer::RemoveWorldPass(handle);
    // One picture runs the pass once; the tick before it does not run it.
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(picture->GetPixel(60, 30), (Color32{255, 128, 0, 255}));
    EXPECT_EQ(picture->GetPixel(40, 30), (Color32{0, 0, 128, 255}));
}

TEST_F(RenderTest, RectMaskClipsWhatLiesBelowIt)
{
    // Written out by hand because Box has no place for children.
    LoadCanvas(R"({ "name": "Mask", "transform": { "type": "RectTransform", "sizeDelta": [20, 20] },
        "components": [ { "type": "RectMask2D" } ],
        "children": [ )" +
               Box("Wide", R"("sizeDelta": [60, 10])", R"({ "type": "Image", "fields": { "color": [1, 1, 1, 1] } })") +
               "] }");
    const auto picture = Picture();
    EXPECT_EQ(picture->GetPixel(40, 30), (Color32{255, 255, 255, 255}));
    // The child spans x 10..70 but the mask only x 30..50, so this probe and the next lie on the
    // child and are black only through clipping.
    EXPECT_EQ(picture->GetPixel(25, 30), BLACK);
    EXPECT_EQ(picture->GetPixel(55, 30), BLACK);
}

TEST_F(RenderTest, TurnedRectMaskClipsToItsBounds)
{
    // A 20 x 20 mask turned by 45 degrees about the centre spans 28 pixels each way; its turned
    // child, a long bar, runs along the diagonal out of it.
    LoadCanvas(
        R"({ "name": "Mask", "transform": { "type": "RectTransform", "sizeDelta": [20, 20], "rotation": [0, 0, 45] },
        "components": [ { "type": "RectMask2D" } ],
        "children": [ )" +
        Box("Bar", R"("sizeDelta": [60, 10])", R"({ "type": "Image", "fields": { "color": [1, 1, 1, 1] } })") + "] }");
    const auto picture = Picture();
    EXPECT_EQ(picture->GetPixel(40, 30), (Color32{255, 255, 255, 255}));
    // The point is (18, 18) from the centre, about 25.5 along the diagonal, so within the bar's
    // half length of 30. The mask's bounds reach only about 14 pixels each way.
    EXPECT_EQ(picture->GetPixel(58, 12), BLACK) << "on the bar, outside the mask's bounds";
}

TEST_F(RenderTest, TurnedImageIsDrawnTurned)
{
    LoadCanvas(Box("Bar", R"("sizeDelta": [10, 40], "rotation": [0, 0, 90])",
                   R"({ "type": "Image", "fields": { "color": [1, 1, 1, 1] } })"));
    const auto picture = Picture();
    // Turned by 90 degrees, the 10 x 40 bar covers x 20..60 and y 25..35. The two white probes
    // miss an upright bar, and the two black ones would hit it.
    EXPECT_EQ(picture->GetPixel(55, 30), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(picture->GetPixel(25, 30), (Color32{255, 255, 255, 255}));
    EXPECT_EQ(picture->GetPixel(40, 45), BLACK);
    EXPECT_EQ(picture->GetPixel(40, 15), BLACK);
}

TEST_F(RenderTest, FilledImageShowsItsAmountFromItsOrigin)
{
    LoadCanvas(Box("Bar", R"("sizeDelta": [40, 10])",
                   R"({ "type": "Image", "fields": { "type": 3, "fillAmount": 0.5, "color": [1, 1, 0, 1] } })"));
    const auto picture = Picture();
    // The bar spans x 20..60. Half of it is 20 pixels, and with no origin given the left half, x
    // 20..40, is the one shown.
    EXPECT_EQ(picture->GetPixel(25, 30), (Color32{255, 255, 0, 255}));
    EXPECT_EQ(picture->GetPixel(55, 30), BLACK);
}

TEST_F(RenderTest, GrayShaderDrawsLuminance)
{
    LoadCanvas(Box("Red", R"("sizeDelta": [20, 20])", R"({ "type": "Image", "fields": { "color": [1, 0, 0, 1] } })"));
    Find("Canvas/Red")->GetComponent<Image>()->material = std::make_shared<Material>("UI/Gray");
    const auto picture = Picture();
    // Full red becomes about 0.3 of 255 in the three colour channels, while alpha stays at 255.
    EXPECT_EQ(picture->GetPixel(40, 30), (Color32{76, 76, 76, 255}));
}

TEST_F(RenderTest, GuideMaskIsDarkOutsideItsHoleAndClearInside)
{
    // Anchors from 0 to 1 with a zero sizeDelta stretch both images over the whole canvas. "White"
    // comes first, so the mask is drawn over it.
    LoadCanvas(Box("White", R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0])",
                   R"({ "type": "Image", "fields": { "color": [1, 1, 1, 1] } })") +
               "," +
               Box("Mask", R"("anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0])",
                   R"({ "type": "Image", "fields": { "color": [0, 0, 0, 0.8] } })"));
    auto mask = std::make_shared<Material>(std::string(PixelShaders::GUIDE_MASK));
    // A hole of radius 10 around canvas point (20, 10): screen pixel (60, 20).
    mask->SetVector("_Center", {20, 10, 0, 0});
    // The hole's radius. The property name has to be spelled exactly like this to be found.
    mask->SetFloat("_Silder", 10);
    Find("Canvas/Mask")->GetComponent<Image>()->material = mask;
    auto picture = Picture();
    EXPECT_EQ(picture->GetPixel(60, 20), (Color32{255, 255, 255, 255}));
    // (4, 4) from the hole's centre is a distance of about 5.7, inside radius 10. The probe at
    // (60, 35) is 15 away and therefore dark.
    EXPECT_EQ(picture->GetPixel(64, 24), (Color32{255, 255, 255, 255}));
    EXPECT_TRUE(Dimmed(picture->GetPixel(5, 50)));
    EXPECT_TRUE(Dimmed(picture->GetPixel(60, 35)));
    // A new radius is drawn at once.
    mask->SetFloat("_Silder", 2);
    picture = Picture();
    // The same point at distance 5.7 is now outside radius 2. The material was changed in place
    // and not assigned to the image again.
    EXPECT_TRUE(Dimmed(picture->GetPixel(64, 24)));
}

TEST_F(RenderTest, PngOfAPictureDecodesToTheSamePixels)
{
    LoadCanvas(Box("Blue", R"("sizeDelta": [20, 20])", R"({ "type": "Image", "fields": { "color": [0, 0, 1, 1] } })"));
    const auto picture = Picture();
    const std::vector<std::uint8_t> png = picture->EncodeToPNG();
    std::string error;
    const auto decoded = Texture2D::DecodePng(std::string(png.begin(), png.end()), "shot.png", error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(decoded->width(), 80);
    // One probe on the image and one on the background, so a decoder returning a single colour
    // would fail.
    EXPECT_EQ(decoded->GetPixel(40, 30), picture->GetPixel(40, 30));
    EXPECT_EQ(decoded->GetPixel(0, 0), BLACK);
}

// The window path on SDL's dummy driver: the screen follows the window, close and Escape are
// quit requests that the quit hook may refuse, every event reaches the sink.
TEST_F(RenderTest, WindowOnTheDummyDriver)
{
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    // The driver variable has to be set before this call, because SDL chooses its video driver
    // when video starts.
    ASSERT_TRUE(Window::Open(96, 64, "test", error)) << error;
    EXPECT_EQ(Screen::width(), 96);
    EXPECT_EQ(Screen::height(), 64);
    int seen = 0;
    Window::SetEventSink([&](const SDL_Event&) { ++seen; });
    bool refuse = true;
    // The hook reads `refuse` by reference, so changing the variable later changes the answer
    // without registering again.
    Application::SetWantsToQuit([&] { return !refuse; });
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_ESCAPE;
    // SDL copies the event into its queue; nothing reacts to it until PumpEvents runs.
    SDL_PushEvent(&key);
    Window::PumpEvents();
    EXPECT_FALSE(Application::quitRequested());
    refuse = false;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    Window::PumpEvents();
    EXPECT_TRUE(Application::quitRequested());
    // A lower bound, since SDL may queue window events of its own beside the two pushed here.
    EXPECT_GE(seen, 2);
    LoadCanvas(Box("Blue", R"("sizeDelta": [20, 20])", R"({ "type": "Image", "fields": { "color": [0, 0, 1, 1] } })"));
    Renderer::RenderFrame();
    // With a window open the frame is drawn without a reader, unlike the headless case.
    EXPECT_EQ(Renderer::drawCalls(), 2);
    EXPECT_EQ(Renderer::ReadScreen()->width(), 96);
    Window::Close();
    // The sink and the hook refer to locals of this test and must be gone before it returns. The
    // accepted quit is process-wide state, so it is reset for later tests.
    Window::SetEventSink(nullptr);
    Application::SetWantsToQuit(nullptr);
    Application::ResetQuit();
    ::unsetenv("SDL_VIDEODRIVER");
}
} // namespace
} // namespace hk::test
