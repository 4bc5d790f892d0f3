#pragma once
// Engine tests that look at pictures: a small screen (80×60) for the test, the renderer shut
// down and the screen and asset loader restored after it.

#include "EngineFixture.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/SceneLoader.h"
#include "engine/render/Renderer.h"

#include <memory>

namespace hk::test
{
class PictureTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        engine::Screen::SetResolution(80, 60);
    }
    void TearDown() override
    {
        EngineTest::TearDown();
        engine::Renderer::Shutdown();
        engine::SceneLoader::SetAssetLoader(nullptr);
        engine::Screen::SetResolution(engine::Screen::DEFAULT_WIDTH, engine::Screen::DEFAULT_HEIGHT);
    }
    // What the screen shows now.
    static std::shared_ptr<engine::Texture2D> Picture()
    {
        engine::Renderer::RequestPicture();
        engine::Renderer::RenderFrame();
        return engine::Renderer::TakePicture();
    }
};
} // namespace hk::test
