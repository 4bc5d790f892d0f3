/*
 * Checks decoding and pixel access of textures, and the atlases and materials that build on them,
 * with assets served from zip archives made on the fly or from a Resources folder. Valid input is
 * compared with a generated pixel pattern whose value at any position is known. Faulty input must
 * give null and a reason, through the error string when decoding directly and through the log when
 * an archive or Resources loads the asset. Unloading an archive is checked through pointers that
 * are still held.
 */
#include "EngineFixture.h"
#include "PngBytes.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Material.h"
#include "engine/assets/Resources.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace hk::engine
{
namespace
{
using Entries = std::vector<std::pair<std::string, std::string>>;

// Writes the entries to a zip in a temporary folder, reads the file back and loads the bundle from
// those bytes. The folder goes away on return, so the bundle must not depend on the file.
std::shared_ptr<AssetBundle> Archive(const Entries& entries)
{
    test::TempDir dir;
    const std::string file = dir.str() + "/a.bundle";
    int code = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(za, nullptr);
    // With a last argument of 0, zip_source_buffer neither copies nor frees the bytes. They are
    // read in zip_close, so the loop binds references to the caller's entries instead of copies.
    for (const auto& [name, bytes] : entries)
        EXPECT_GE(zip_file_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), bytes.size(), 0), 0), 0);
    // The archive is written only here, so the file must not be read earlier.
    EXPECT_EQ(zip_close(za), 0);
    return AssetBundle::LoadFromMemory(test::ReadFile(file), "a.bundle");
}

// The bytes of a PNG whose header declares another width (stb does not check the checksum).
std::string WithDeclaredWidth(std::string png, std::uint32_t width)
{
    // Signature (8), chunk length (4), "IHDR" (4), then the width, big-endian.
    for (int i = 0; i < 4; ++i)
        png[16 + static_cast<std::size_t>(i)] = static_cast<char>((width >> (24 - 8 * i)) & 0xFF);
    // For a width of 100000, bytes 16 to 19 are now 00 01 86 A0. The string came in by value, so
    // the caller's PNG is unchanged.
    return png;
}

// Meant for a 6 x 4 texture lying beside the atlas: "framed" covers it whole, and "ok" ends at row
// 4, exactly on the bottom edge.
const char* const ATLAS = R"({"texture": "ui.png", "sprites": [
    {"name": "ok", "rect": [1, 2, 3, 2]},
    {"name": "corner", "rect": [0, 0, 1, 1], "pivot": [0, 1]},
    {"name": "framed", "rect": [0, 0, 6, 4], "border": [1, 2, 3, 0]}]})";

using TextureTest = test::EngineTest;

TEST_F(TextureTest, APngDecodesIntoItsPixelsFromTheTopLeft)
{
    std::string error;
    // Width and height differ, so swapped axes would show up in the comparison.
    auto texture = Texture2D::DecodePng(test::PatternPng(5, 3), "pattern", error);
    ASSERT_TRUE(texture) << error;
    EXPECT_EQ(texture->width(), 5);
    EXPECT_EQ(texture->height(), 3);
    EXPECT_EQ(texture->name(), "pattern");
    EXPECT_EQ(texture->GetPixels32(), test::PatternPixels(5, 3));
    EXPECT_EQ(texture->GetPixel(4, 2), test::PatternPixel(4, 2));
}

TEST_F(TextureTest, BytesThatAreNoUsablePngAreRefusedWithTheReason)
{
    const std::string png = test::PatternPng(4, 4);
    // Without the PNG signature the answer is "not a PNG image"; with it, broken content is
    // "damaged". Signature and header chunk take 8 + 25 = 33 bytes, so a cut at 40 keeps the
    // header but no pixel data.
    const struct
    {
        const char* what;
        std::string bytes;
        // A fragment that the error must contain, not the whole message.
        const char* reason;
    } cases[] = {
        {"empty", "", "not a PNG image"},
        {"text", "hello, world", "not a PNG image"},
        {"another format (BMP)", "BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00", "not a PNG image"},
        {"cut after the header", png.substr(0, 40), "damaged PNG image"},
        {"only the signature", png.substr(0, 8), "damaged PNG image"},
        {"too wide", WithDeclaredWidth(png, 100000), "image size 100000x4 is outside 1..8192"},
        {"zero wide", WithDeclaredWidth(png, 0), "damaged PNG image"},
    };
    for (const auto& c : cases)
    {
        std::string error;
        EXPECT_EQ(Texture2D::DecodePng(c.bytes, "t", error), nullptr) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
}

TEST_F(TextureTest, PixelBlocksAreReadAndWrittenInsideTheTextureOnly)
{
    Texture2D texture(4, 3, "blank");
    // The last pixel of a new texture, which starts out filled with Color32{}.
    EXPECT_EQ(texture.GetPixel(3, 2), Color32{});
    const std::vector<Color32> block = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // The block is given row by row, so its second pixel lands at (3, 1) and its third at (2, 2).
    // (1, 1), just left of the block, stays untouched.
    texture.SetPixels(2, 1, 2, 2, block);
    EXPECT_EQ(texture.GetPixels(2, 1, 2, 2), block);
    EXPECT_EQ(texture.GetPixel(3, 1), (Color32{5, 6, 7, 8}));
    EXPECT_EQ(texture.GetPixel(1, 1), Color32{});

    // 3 + 2 = 5 passes the width of 4. The next calls try a negative start, an empty block and a
    // huge height.
    EXPECT_THROW(texture.GetPixels(3, 0, 2, 1), std::out_of_range);
    EXPECT_THROW(texture.GetPixels(-1, 0, 1, 1), std::out_of_range);
    EXPECT_THROW(texture.GetPixels(0, 0, 0, 1), std::out_of_range);
    EXPECT_THROW(texture.GetPixels(0, 0, 1, INT_MAX), std::out_of_range);
    EXPECT_THROW(texture.SetPixels(3, 2, 2, 2, block), std::out_of_range);
    EXPECT_THROW(texture.SetPixels(0, 0, 3, 1, block), std::invalid_argument); // 4 pixels for 3
    // A refused write changes nothing: the call with the wrong pixel count started at this very
    // pixel.
    EXPECT_EQ(texture.GetPixel(0, 0), Color32{});

    // Sides must lie between 1 and MAX_SIZE; one step beyond either end throws.
    EXPECT_THROW(Texture2D(0, 1), std::invalid_argument);
    EXPECT_THROW(Texture2D(1, Texture2D::MAX_SIZE + 1), std::invalid_argument);
}

class AtlasTest : public test::EngineTest
{
};

TEST_F(AtlasTest, AnAtlasInAnArchiveNamesSpritesOverTheTextureBesideIt)
{
    auto bundle =
        Archive({{"Assets/GameRes/UI/ui.png", test::PatternPng(6, 4)}, {"Assets/GameRes/UI/ui.spriteatlas", ATLAS}});
    ASSERT_TRUE(bundle);
    auto atlas = bundle->LoadAsset<SpriteAtlas>("Assets/GameRes/UI/ui.spriteatlas");
    ASSERT_TRUE(atlas);
    // The asset is named after its file, without folder and extension.
    EXPECT_EQ(atlas->name(), "ui");
    EXPECT_EQ(atlas->kind(), AssetKind::SpriteAtlas);
    EXPECT_EQ(atlas->spriteCount(), 3);
    // The atlas's texture is the archive's texture asset, decoded once.
    EXPECT_EQ(atlas->texture(), bundle->LoadAsset<Texture2D>("Assets/GameRes/UI/ui.png"));

    auto ok = atlas->GetSprite("ok");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name(), "ok");
    EXPECT_EQ(ok->rect(), (Rect{1, 2, 3, 2}));
    // "ok" gives no pivot, so it gets the centre.
    EXPECT_EQ(ok->pivot(), (Vector2{0.5f, 0.5f}));
    EXPECT_EQ(ok->texture(), atlas->texture());
    // The first pixel of the block is the rectangle's top left corner, (1, 2) in the texture.
    EXPECT_EQ(ok->texture()->GetPixels(1, 2, 3, 2)[0], test::PatternPixel(1, 2));
    EXPECT_EQ(atlas->GetSprite("corner")->pivot(), (Vector2{0.0f, 1.0f}));
    // Borders are optional: left, bottom, right, top.
    EXPECT_FALSE(ok->hasBorder());
    EXPECT_EQ(atlas->GetSprite("framed")->border(), (Vector4{1, 2, 3, 0}));
    EXPECT_TRUE(atlas->GetSprite("framed")->hasBorder());
    // Asking again returns the same sprite object, since shared pointers compare by address.
    EXPECT_EQ(atlas->GetSprite("ok"), ok);
    EXPECT_EQ(atlas->GetSprite("missing"), nullptr);
    EXPECT_EQ(atlas->GetSprite(""), nullptr);
}

TEST_F(AtlasTest, AFaultyAtlasIsRefusedWithItsReasonAndTheArchiveStaysUsable)
{
    // The rectangles are checked against a 6 x 4 texture: [4, 0, 3, 1] ends at 7. The width
    // 4294967297 is 2^32 + 1, which would shrink to a valid 1 if cut to 32 bits. Borders must fit
    // together: 2 + 3 is more than a width of 4, and 1 + 2 more than a height of 2.
    const struct
    {
        const char* json;
        const char* reason;
    } cases[] = {
        {"{not json", "malformed JSON"},
        {R"([{"name": "ok", "rect": [0, 0, 1, 1]}])", "expected an object"},
        {R"({"texture": "ui.png", "sprites": {"ok": [0, 0, 1, 1]}})", "'sprites' must be a list"},
        {R"({"sprites": []})", "'texture' must be the path of a .png file"},
        {R"({"texture": "bad.spriteatlas", "sprites": []})", "must be a relative path to a .png file"},
        {R"({"texture": "../UI/ui.png", "sprites": []})", "must be a relative path to a .png file"},
        {R"({"texture": "/ui.png", "sprites": []})", "must be a relative path to a .png file"},
        {R"({"texture": "missing.png", "sprites": []})", "its texture 'missing.png' cannot be loaded"},
        {R"({"texture": "fake.png", "sprites": []})", "its texture 'fake.png' cannot be loaded"},
        {R"({"texture": "ui.png", "sprites": [], "extra": 1})", "unknown key 'extra'"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [4, 0, 3, 1]}]})",
         "sprite 0 'a': the rectangle [4, 0, 3, 1] is not inside the texture of 6x4"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 3, 1, 2]}]})", "is not inside the texture"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [-1, 0, 1, 1]}]})", "is not inside the texture"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 0, 1]}]})", "is not inside the texture"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 1.5, 1]}]})", "in whole pixels"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 1]}]})", "in whole pixels"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 4294967297, 1]}]})", "in whole pixels"},
        {R"({"texture": "ui.png", "sprites": [{"rect": [0, 0, 1, 1]}]})", "sprite 0: 'name' must be"},
        {R"({"texture": "ui.png", "sprites": [7]})", "sprite 0: expected an object"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1], "pivot": "mid"}]})",
         "'pivot' must be [x, y]"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 1, 1]}, {"name": "a", "rect": [1, 1, 1, 1]}]})",
         "sprite 1: the name 'a' is used twice"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 4, 2], "border": [1, 1, 1]}]})",
         "'border' must be [left, bottom, right, top] in whole pixels"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 4, 2], "border": [1, 0.5, 1, 0]}]})",
         "in whole pixels"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 4, 2], "border": [2, 0, 3, 0]}]})",
         "sprite 0 'a': the border [2, 0, 3, 0] does not fit inside the rectangle of 4x2"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 4, 2], "border": [0, 1, 0, 2]}]})",
         "does not fit inside"},
        {R"({"texture": "ui.png", "sprites": [{"name": "a", "rect": [0, 0, 4, 2], "border": [-1, 0, 0, 0]}]})",
         "does not fit inside"},
    };
    for (const auto& c : cases)
    {
        // A fresh archive for each case, so no asset loaded by an earlier case is reused. fake.png
        // is there to be found and then fail to decode.
        auto bundle = Archive({{"Assets/GameRes/UI/ui.png", test::PatternPng(6, 4)},
                               {"Assets/GameRes/UI/fake.png", "GIF89a"},
                               {"Assets/GameRes/UI/bad.spriteatlas", c.json}});
        log.Clear();
        EXPECT_EQ(bundle->LoadAsset("Assets/GameRes/UI/bad.spriteatlas"), nullptr) << c.json;
        // Stops the test here, because back() on an empty list is undefined.
        ASSERT_FALSE(log.entries().empty()) << c.json;
        // The atlas's own message is the last one; a texture that fails to load may have logged
        // before it.
        const std::string& message = log.entries().back().condition;
        EXPECT_NE(message.find("asset 'Assets/GameRes/UI/bad.spriteatlas' is no valid sprite atlas: "),
                  std::string::npos)
            << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // A refused atlas must not spoil its neighbours: the texture in the same archive still
        // loads.
        EXPECT_TRUE(bundle->LoadAsset<Texture2D>("Assets/GameRes/UI/ui.png")) << c.json;
    }
}

TEST_F(AtlasTest, ATextureAssetThatIsNoPngIsReportedByTheArchive)
{
    auto bundle = Archive({{"Assets/GameRes/UI/fake.png", "<svg/>"}});
    // The short file name is enough to find the asset, while the message gives its full path.
    EXPECT_EQ(bundle->LoadAsset("fake.png"), nullptr);
    EXPECT_TRUE(log.Contains("asset 'Assets/GameRes/UI/fake.png' is no valid texture: not a PNG image"));
}

TEST_F(AtlasTest, UnloadingTheArchiveWithItsAssetsEmptiesTheAtlasAndTheTexture)
{
    auto bundle =
        Archive({{"Assets/GameRes/UI/ui.png", test::PatternPng(6, 4)}, {"Assets/GameRes/UI/ui.spriteatlas", ATLAS}});
    auto atlas = bundle->LoadAsset<SpriteAtlas>("ui.spriteatlas");
    ASSERT_TRUE(atlas);
    // Holding the texture separately keeps the object alive, so its state after unloading can be
    // examined.
    std::shared_ptr<Texture2D> texture = atlas->texture();
    // With true, the assets already handed out are destroyed as well. The held pointers stay valid
    // but lead to emptied objects.
    bundle->Unload(true);
    EXPECT_TRUE(atlas->IsDestroyed());
    EXPECT_TRUE(texture->IsDestroyed());
    EXPECT_EQ(atlas->GetSprite("ok"), nullptr);
    EXPECT_EQ(texture->width(), 0);
    // With a width of 0 no coordinate is inside, so even (0, 0) throws.
    EXPECT_THROW(texture->GetPixel(0, 0), std::out_of_range);
}

TEST_F(AtlasTest, AMaterialNamesItsShader)
{
    auto bundle = Archive({{"Assets/GameRes/Mat/gray.mat", R"({"shader": "UI/Gray", "color": [0.5, 0.5, 0.5, 1]})"},
                           {"Assets/GameRes/Mat/plain.mat", R"({"shader": "UI/Default"})"},
                           {"Assets/GameRes/Mat/bad.mat", R"({"color": [1, 1, 1, 1]})"},
                           {"Assets/GameRes/Mat/odd.mat", R"({"shader": "UI/Default", "color": [1, 1]})"}});
    auto gray = bundle->LoadAsset<Material>("gray.mat");
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->shaderName(), "UI/Gray");
    EXPECT_EQ(gray->color, (Color{0.5f, 0.5f, 0.5f, 1.0f}));
    // The colour is optional and falls back to white; the shader is required, as bad.mat shows.
    EXPECT_EQ(bundle->LoadAsset<Material>("plain.mat")->color, Color::white());
    EXPECT_EQ(bundle->LoadAsset("bad.mat"), nullptr);
    EXPECT_TRUE(log.Contains("is no valid material: 'shader' must be a non-empty string"));
    // A colour that is present but incomplete is refused, not filled up with defaults.
    EXPECT_EQ(bundle->LoadAsset("odd.mat"), nullptr);
    EXPECT_TRUE(log.Contains("is no valid material: 'color' must be [r, g, b, a]"));
}

// Points the application's paths at a temporary folder of its own for each test. The base set-up
// runs first and its tear-down last, so the log outlasts the path changes.
class ResourcesAtlasTest : public test::EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        Application::SetPaths(dir.str(), dir.str() + "/StreamingAssets", dir.str() + "/data");
    }
    void TearDown() override
    {
        Application::SetPaths({}, {}, {});
        EngineTest::TearDown();
    }

    // A member, so the folder still exists while TearDown clears the paths.
    test::TempDir dir;
};

TEST_F(ResourcesAtlasTest, ABuiltInAtlasFindsItsTextureInItsFolder)
{
    // The texture is named with its extension and looked up beside the atlas. It has another stem
    // than the atlas, so "UI/icons" matches a single file.
    test::WriteFile(dir.path() / "Resources/UI/icons.spriteatlas",
                    R"({"texture": "icons_tex.png", "sprites": [{"name": "a", "rect": [0, 0, 2, 2]}]})");
    test::WriteFile(dir.path() / "Resources/UI/icons_tex.png", test::PatternPng(2, 2));
    // none.png is never written, so this atlas parses but cannot get its texture.
    test::WriteFile(dir.path() / "Resources/UI/broken.spriteatlas", R"({"texture": "none.png", "sprites": []})");

    auto atlas = Resources::Load<SpriteAtlas>("UI/icons");
    ASSERT_TRUE(atlas);
    EXPECT_EQ(atlas->GetSprite("a")->texture()->GetPixels32(), test::PatternPixels(2, 2));
    EXPECT_EQ(Resources::Load("UI/broken"), nullptr);
    EXPECT_TRUE(log.Contains("its texture 'none.png' cannot be loaded"));
}
} // namespace
} // namespace hk::engine
