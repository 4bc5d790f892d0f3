#include "diag/ScreenCapture.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Renderer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::Color32;

// A red world camera, a UI camera over it, and a camera canvas with a green square in the
// middle of a 64 x 48 screen.
const char* const SCENE = R"({ "objects": [
  { "name": "Main Camera", "components": [ { "type": "Camera", "fields": {
      "depth": -1, "clearFlags": 2, "backgroundColor": [1, 0, 0, 1] } } ] },
  { "name": "UICamera", "components": [ { "type": "Camera", "fields": { "clearFlags": 3, "cullingMask": 32 } } ] },
  { "name": "Canvas", "transform": { "type": "RectTransform" },
    "components": [ { "type": "Canvas", "fields": { "renderMode": 1, "worldCamera": "UICamera" } } ],
    "children": [ { "name": "Square", "transform": { "type": "RectTransform", "sizeDelta": [20, 20] },
                    "components": [ { "type": "Image", "fields": { "color": [0, 1, 0, 1] } } ] } ] }
] })";

class ScreenCaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::Runtime::Reset();
        engine::Screen::SetResolution(64, 48);
        ScreenCapture::s_camList.clear();
    }
    void TearDown() override
    {
        ScreenCapture::s_camList.clear();
        engine::Runtime::Reset();
        engine::Renderer::Shutdown();
        engine::Screen::SetResolution(engine::Screen::DEFAULT_WIDTH, engine::Screen::DEFAULT_HEIGHT);
    }
    static void Load(const std::string& json)
    {
        engine::SceneLoader::LoadSceneText(json, "capture.json");
        engine::Runtime::Tick(0.02f);
    }

    test::LogCapture log;
};

const Color32 RED{255, 0, 0, 255};
const Color32 GREEN{0, 255, 0, 255};

TEST_F(ScreenCaptureTest, InitFindsBothCamerasMainFirstAndAppendsOnEachCall)
{
    Load(SCENE);
    ScreenCapture::Init();
    ASSERT_EQ(ScreenCapture::s_camList.size(), 2u);
    EXPECT_EQ(ScreenCapture::s_camList[0]->gameObject()->name(), "Main Camera");
    EXPECT_EQ(ScreenCapture::s_camList[1]->gameObject()->name(), "UICamera");
    ScreenCapture::Init();
    EXPECT_EQ(ScreenCapture::s_camList.size(), 4u);
    EXPECT_FALSE(log.Contains("Camera does not exist"));
}

TEST_F(ScreenCaptureTest, PictureHasTheScreensSizeWithTheInterfaceOverTheWorld)
{
    Load(SCENE);
    ScreenCapture::Init();
    const auto picture = ScreenCapture::StartScreenCapture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width(), 64);
    EXPECT_EQ(picture->height(), 48);
    EXPECT_EQ(picture->format(), engine::TextureFormat::RGB24);
    EXPECT_EQ(picture->GetRawTextureData().size(), 64u * 48u * 3u);
    EXPECT_EQ(picture->GetPixel(32, 24), GREEN);
    EXPECT_EQ(picture->GetPixel(2, 2), RED);
}

TEST_F(ScreenCaptureTest, MissingInterfaceCameraIsLoggedAndThePictureShowsOnlyTheWorld)
{
    std::string scene = SCENE;
    scene.replace(scene.find("\"UICamera\", \"components\""), 10, "\"Other\"");
    scene.replace(scene.find("\"worldCamera\": \"UICamera\""), 25, "\"worldCamera\": \"Other\"");
    Load(scene);
    ScreenCapture::Init();
    EXPECT_TRUE(log.Contains("Camera does not exist, name: UICamera"));
    ASSERT_EQ(ScreenCapture::s_camList.size(), 1u);
    const auto picture = ScreenCapture::StartScreenCapture();
    EXPECT_EQ(picture->GetPixel(32, 24), RED);
    EXPECT_EQ(picture->GetPixel(2, 2), RED);
}

TEST_F(ScreenCaptureTest, CamerasDrawToTheScreenAgainAfterwards)
{
    Load(SCENE);
    ScreenCapture::Init();
    (void)ScreenCapture::StartScreenCapture();
    for (const auto& camera : ScreenCapture::s_camList)
        EXPECT_EQ(camera->targetTexture(), nullptr);
    engine::Renderer::RequestPicture();
    engine::Renderer::RenderFrame();
    const auto screen = engine::Renderer::TakePicture();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->GetPixel(32, 24), GREEN);
    EXPECT_EQ(screen->GetPixel(2, 2), RED);
}
} // namespace
} // namespace hk
