// Pixel probes of sliced, tiled and radially filled images through the real renderer, on the
// 80 x 60 test screen (its centre is the picture's pixel corner (40, 30)).
#include "PictureFixture.h"
#include "engine/assets/Sprite.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Image.h"

#include <cmath>
#include <functional>
#include <string>

namespace hk::test
{
namespace
{
using namespace engine;

const Color32 BLACK{0, 0, 0, 255};
const Color32 WHITE{255, 255, 255, 255};

// A texture of `w` x `h` whose pixel (x, y) (top-left origin) is `colour(x, y)`.
std::shared_ptr<Texture2D> Pattern(int w, int h, const std::function<Color32(int, int)>& colour)
{
    auto texture = std::make_shared<Texture2D>(w, h, "pattern.png");
    std::vector<Color32> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels.push_back(colour(x, y));
    texture->SetPixels(0, 0, w, h, pixels);
    return texture;
}

// The nine 3 x 3 blocks of the sliced sprite, by column and row from the top-left.
Color32 Block(int column, int row)
{
    return {static_cast<std::uint8_t>(40 + column * 80), static_cast<std::uint8_t>(40 + row * 80), 200, 255};
}

class ImageTypesTest : public PictureTest
{
protected:
    // One image centred on an overlay canvas, `size` wide and high, with `fields`.
    Image& Load(const std::string& size, const std::string& fields, std::shared_ptr<Sprite> sprite = nullptr)
    {
        SceneLoader::LoadSceneText(R"({ "objects": [ { "name": "Canvas", "transform": { "type": "RectTransform" },
            "components": [ { "type": "Canvas" } ], "children": [ { "name": "Image",
            "transform": { "type": "RectTransform", "sizeDelta": )" +
                                       size + R"( }, "components": [ { "type": "Image", "fields": )" + fields +
                                       " } ] } ] } ] }",
                                   "images.json");
        Runtime::Tick(0.02f);
        auto* image = GameObject::Find("Canvas/Image")->GetComponent<Image>();
        image->sprite = std::move(sprite);
        return *image;
    }
    static std::shared_ptr<Sprite> Sliced()
    {
        return Sprite::Create(Pattern(9, 9, [](int x, int y) { return Block(x / 3, y / 3); }), Rect{0, 0, 9, 9},
                              {0.5f, 0.5f}, "panel", Vector4{3, 3, 3, 3});
    }
};

TEST_F(ImageTypesTest, SlicedKeepsCornersEdgesAlongAndTheCentreStretched)
{
    Image& image = Load("[60, 30]", R"({ "type": 1 })", Sliced());
    // The image covers x 10..70, y 15..45; its borders are 3 pixels.
    const struct
    {
        int x, y, column, row;
    } probes[] = {
        {10, 15, 0, 0}, {12, 17, 0, 0}, {69, 15, 2, 0}, {67, 17, 2, 0}, {10, 44, 0, 2}, {69, 44, 2, 2}, // corners
        {13, 16, 1, 0}, {40, 16, 1, 0}, {40, 43, 1, 2}, {11, 18, 0, 1}, {11, 30, 0, 1}, {68, 30, 2, 1}, // edges
        {13, 18, 1, 1}, {40, 30, 1, 1}, {66, 41, 1, 1},                                                 // centre
    };
    auto picture = Picture();
    for (const auto& p : probes)
        EXPECT_EQ(picture->GetPixel(p.x, p.y), Block(p.column, p.row)) << p.x << "," << p.y;
    EXPECT_EQ(picture->GetPixel(9, 30), BLACK);
    EXPECT_EQ(picture->GetPixel(70, 30), BLACK);
    EXPECT_EQ(Renderer::drawCalls(), 1 + 9); // the clear and a copy per part

    image.fillCenter = false;
    picture = Picture();
    EXPECT_EQ(picture->GetPixel(40, 30), BLACK);
    EXPECT_EQ(picture->GetPixel(40, 16), Block(1, 0));
    EXPECT_EQ(Renderer::drawCalls(), 1 + 8);

    // Smaller than its borders: the corners shrink to share the 4 x 4 pixels, no edges between.
    GameObject::Find("Canvas/Image")->GetComponent<RectTransform>()->SetSizeDelta({4, 4});
    picture = Picture();
    for (int y = 28; y < 32; ++y)
        for (int x = 38; x < 42; ++x)
            EXPECT_EQ(picture->GetPixel(x, y), Block(x < 40 ? 0 : 2, y < 30 ? 0 : 2)) << x << "," << y;
    EXPECT_EQ(Renderer::drawCalls(), 1 + 4);
}

TEST_F(ImageTypesTest, SlicedWithoutBordersOrSpriteDrawsAsSimple)
{
    auto plain = Sprite::Create(Pattern(2, 1,
                                        [](int x, int) {
                                            return x ? WHITE : Color32{255, 0, 0, 255};
                                        }),
                                Rect{0, 0, 2, 1});
    Image& image = Load("[20, 10]", R"({ "type": 1, "fillCenter": false })", plain);
    auto picture = Picture();
    EXPECT_EQ(picture->GetPixel(31, 30), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(picture->GetPixel(48, 30), WHITE);
    image.sprite = nullptr;
    image.color = {0, 1, 0, 1};
    EXPECT_EQ(Picture()->GetPixel(40, 30), (Color32{0, 255, 0, 255}));
}

TEST_F(ImageTypesTest, TiledRepeatsAtTheSpriteSizeFromTheLowerLeftAndCutsTheLastTiles)
{
    const auto texel = [](int x, int y) {
        return Color32{static_cast<std::uint8_t>(x * 60), static_cast<std::uint8_t>(y * 60), 255, 255};
    };
    Image& image = Load("[30, 10]", R"({ "type": 2 })", Sprite::Create(Pattern(4, 4, texel), Rect{0, 0, 4, 4}));
    // The image covers x 25..55, y 25..35: 7 whole columns and a cut one of 2 pixels, 2 whole
    // rows from the bottom and a cut one of 2 pixels at the top.
    const auto picture = Picture();
    int wrong = 0;
    for (int y = 25; y < 35; ++y)
        for (int x = 25; x < 55; ++x)
        {
            const int fromBottom = 34 - y;
            wrong += picture->GetPixel(x, y) != texel((x - 25) % 4, 3 - fromBottom % 4);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(picture->GetPixel(24, 30), BLACK);
    EXPECT_EQ(picture->GetPixel(55, 30), BLACK);
    EXPECT_EQ(picture->GetPixel(40, 24), BLACK);
    EXPECT_EQ(picture->GetPixel(40, 35), BLACK);
    EXPECT_EQ(Renderer::drawCalls(), 1 + 8 * 3);

    // Twice the sprite pixels per unit: tiles of 2 x 2 picture pixels.
    image.pixelsPerUnitMultiplier = 2.0f;
    Picture();
    EXPECT_EQ(Renderer::drawCalls(), 1 + 15 * 5);

    // A rectangle of no real size (set by code) ends the frame without tiles.
    image.pixelsPerUnitMultiplier = 1.0f;
    GameObject::Find("Canvas/Image")->GetComponent<RectTransform>()->SetSizeDelta({NAN, 10});
    ASSERT_TRUE(Picture());
    EXPECT_EQ(Renderer::drawCalls(), 1);
}

TEST_F(ImageTypesTest, TiledWithBordersFramesItsTiledInside)
{
    Load("[60, 30]", R"({ "type": 2 })", Sliced());
    const auto picture = Picture();
    EXPECT_EQ(picture->GetPixel(10, 15), Block(0, 0));
    EXPECT_EQ(picture->GetPixel(69, 44), Block(2, 2));
    EXPECT_EQ(picture->GetPixel(40, 16), Block(1, 0));
    EXPECT_EQ(picture->GetPixel(40, 30), Block(1, 1));
    // Eight frame parts and 18 x 8 inner tiles of 3 x 3 pixels (the last row cut).
    EXPECT_EQ(Renderer::drawCalls(), 1 + 8 + 18 * 8);
}

// Angles on the screen, counter-clockwise from the right, of a radial360's starting sides.
double StartDegrees(int origin)
{
    const double starts[] = {270, 0, 90, 180}; // bottom, right, top, left
    return starts[origin];
}

Color32 At(const Texture2D& picture, double degrees, double radius)
{
    const double a = degrees * M_PI / 180.0;
    return picture.GetPixel(static_cast<int>(std::floor(40.0 + radius * std::cos(a))),
                            static_cast<int>(std::floor(30.0 - radius * std::sin(a))));
}

TEST_F(ImageTypesTest, Radial360FillsItsSectorFromEachOriginEitherWay)
{
    Image& image = Load("[40, 40]", R"({ "type": 3, "fillMethod": 4, "fillClockwise": false })");
    EXPECT_FALSE(image.fillClockwise);
    for (int origin = 0; origin < 4; ++origin)
        for (bool clockwise : {true, false})
            for (float amount : {0.25f, 0.5f, 0.75f})
            {
                image.fillOrigin = origin;
                image.fillClockwise = clockwise;
                image.fillAmount = amount;
                const auto picture = Picture();
                const double way = clockwise ? -1.0 : 1.0; // counter-clockwise angles grow
                const double start = StartDegrees(origin);
                const double end = start + way * 360.0 * amount;
                const std::string where =
                    "origin " + std::to_string(origin) + (clockwise ? " clockwise " : " ") + std::to_string(amount);
                // Eight degrees at 14 pixels: two pixels either side of each boundary.
                EXPECT_EQ(At(*picture, start + way * 8, 14), WHITE) << where;
                EXPECT_EQ(At(*picture, end - way * 8, 14), WHITE) << where;
                EXPECT_EQ(At(*picture, start - way * 8, 14), BLACK) << where;
                EXPECT_EQ(At(*picture, end + way * 8, 14), BLACK) << where;
                EXPECT_EQ(Renderer::drawCalls(), 2) << where; // the clear and one fan
            }
    image.fillAmount = 0.0f;
    const auto empty = Picture();
    EXPECT_EQ(Renderer::drawCalls(), 1);
    image.fillAmount = 1.0f;
    const auto full = Picture();
    EXPECT_EQ(full->GetPixel(20, 10), WHITE);
    EXPECT_EQ(full->GetPixel(59, 49), WHITE);
    EXPECT_EQ(full->GetPixel(40, 51), BLACK);
}

TEST_F(ImageTypesTest, RadialQuarterAndHalfSweepAboutTheirCornerOrEdge)
{
    Image& image = Load("[40, 40]", R"({ "type": 3 })");
    // The image covers x 20..60, y 10..50.
    const struct
    {
        int method, origin;
        bool clockwise;
        int filledX, filledY, emptyX, emptyY;
    } cases[] = {
        {Image::RADIAL90, 0, true, 22, 14, 56, 46},   // about the lower left, from up: the upper-left half
        {Image::RADIAL90, 0, false, 56, 46, 22, 14},  // from the right: the lower-right half
        {Image::RADIAL90, 2, true, 56, 46, 22, 14},   // about the upper right, from down
        {Image::RADIAL180, 0, true, 25, 30, 55, 30},  // about the bottom's middle, from the left
        {Image::RADIAL180, 0, false, 55, 30, 25, 30}, // from the right
        {Image::RADIAL180, 1, true, 40, 14, 40, 46},  // about the left's middle, from up: the upper half
    };
    for (const auto& c : cases)
    {
        image.fillMethod = c.method;
        image.fillOrigin = c.origin;
        image.fillClockwise = c.clockwise;
        image.fillAmount = 0.5f;
        const auto picture = Picture();
        const std::string where =
            std::to_string(c.method) + "/" + std::to_string(c.origin) + "/" + std::to_string(c.clockwise);
        EXPECT_EQ(picture->GetPixel(c.filledX, c.filledY), WHITE) << where;
        EXPECT_EQ(picture->GetPixel(c.emptyX, c.emptyY), BLACK) << where;
    }
}

TEST_F(ImageTypesTest, RadialFillShowsTheSpriteWhereItLies)
{
    const Color32 quarters[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, WHITE}};
    auto sprite = Sprite::Create(Pattern(2, 2, [&](int x, int y) { return quarters[y][x]; }), Rect{0, 0, 2, 2});
    Image& image =
        Load("[40, 40]", R"({ "type": 3, "fillMethod": 4, "fillAmount": 0.5, "color": [1, 1, 1, 1] })", sprite);
    // Clockwise from the bottom by half: the left half, with its own colours.
    const auto picture = Picture();
    EXPECT_EQ(picture->GetPixel(25, 15), quarters[0][0]);
    EXPECT_EQ(picture->GetPixel(25, 45), quarters[1][0]);
    EXPECT_EQ(picture->GetPixel(55, 15), BLACK);
    EXPECT_EQ(picture->GetPixel(55, 45), BLACK);
    // The fan takes the image's colour as a tint.
    image.color = {1, 0, 0, 1};
    EXPECT_EQ(Picture()->GetPixel(25, 45), BLACK);
}

TEST_F(ImageTypesTest, ARectMaskClipsTheFanAndTheParts)
{
    for (const char* fields : {R"({ "type": 3, "fillMethod": 4 })", R"({ "type": 2 })"})
    {
        SceneLoader::LoadSceneText(R"({ "objects": [ { "name": "Canvas", "transform": { "type": "RectTransform" },
            "components": [ { "type": "Canvas" } ], "children": [ { "name": "Mask",
            "transform": { "type": "RectTransform", "sizeDelta": [10, 10] }, "components": [ { "type": "RectMask2D" } ],
            "children": [ { "name": "Image", "transform": { "type": "RectTransform", "sizeDelta": [40, 40] },
            "components": [ { "type": "Image", "fields": )" +
                                       std::string(fields) + " } ] } ] } ] } ] }",
                                   "masked.json");
        Runtime::Tick(0.02f);
        GameObject::Find("Canvas/Mask/Image")->GetComponent<Image>()->sprite =
            Sprite::Create(Pattern(4, 4, [](int, int) { return WHITE; }), Rect{0, 0, 4, 4});
        const auto picture = Picture();
        EXPECT_EQ(picture->GetPixel(40, 30), WHITE) << fields;
        EXPECT_EQ(picture->GetPixel(34, 30), BLACK) << fields;
        EXPECT_EQ(picture->GetPixel(40, 24), BLACK) << fields;
        Runtime::Reset();
    }
}
} // namespace
} // namespace hk::test
