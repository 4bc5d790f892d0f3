/*
 * Renders the listed cameras one after another into a shared off-screen target and copies its
 * pixels into a new texture. Init must run first, because a capture draws only the cameras already
 * in s_camList.
 */
#include "diag/ScreenCapture.h"

#include "app/GameLogger.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/render/RenderTexture.h"

namespace hk
{
const std::vector<std::string> ScreenCapture::s_camNameList{"Main Camera", "UICamera"};
std::vector<engine::Ref<engine::Camera>> ScreenCapture::s_camList;

void ScreenCapture::Init()
{
    for (const std::string& name : s_camNameList)
    {
        engine::GameObject* go = engine::GameObject::Find(name);
        if (go)
            s_camList.emplace_back(go->GetComponent<engine::Camera>());
        else
            GameLogger::LogError("Camera does not exist, name: " + name);
    }
}

std::shared_ptr<engine::Texture2D> ScreenCapture::StartScreenCapture()
{
    const int w = engine::Screen::width();
    const int h = engine::Screen::height();
    auto target = std::make_shared<engine::RenderTexture>(w, h, 24);
    // Each reference is tested again, since a camera may have been destroyed after Init found it.
    for (const engine::Ref<engine::Camera>& camera : s_camList)
        if (camera)
        {
            camera->SetTargetTexture(target);
            camera->Render();
        }
    // ReadPixels is given no source; it reads the active target, which must be set before the
    // call.
    engine::RenderTexture::active = target;
    auto texture = std::make_shared<engine::Texture2D>(w, h, engine::TextureFormat::RGB24, false);
    texture->ReadPixels(engine::Rect{0, 0, static_cast<float>(w), static_cast<float>(h)}, 0, 0);
    engine::RenderTexture::active.reset();
    // Without this the cameras would go on drawing into the off-screen target in later frames.
    for (const engine::Ref<engine::Camera>& camera : s_camList)
        if (camera)
            camera->SetTargetTexture(nullptr);
    target.reset();
    texture->Apply();
    return texture;
}
} // namespace hk
