/*
 * Draws the frame: canvases are laid out, then each enabled screen camera draws its world and its
 * own canvases, then come the canvases drawn over the screen, and last the overlay pass.
 * RenderFrame drives this and skips the drawing when there is neither a window nor a request for a
 * picture. Camera::Render enters at DrawCamera, outside that sequence. Passes, the requested
 * picture and the draw-call counts live in one static state.
 */
#include "engine/render/Renderer.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/core/Transform.h"
#include "engine/fx/ParticleSystem.h"
#include "engine/gui/GuiOverlay.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/detail/CanvasDrawer.h"
#include "engine/render/detail/ParticleDrawer.h"
#include "engine/render/detail/RenderDevice.h"
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <map>
#include <utility>

namespace hk::engine
{
namespace
{
struct RendererState
{
    std::function<void(SDL_Renderer*)> overlay;
    // Ordered by handle, so passes draw in the order they were added.
    std::map<int, std::function<void(const WorldView&)>> worldPasses;
    int nextPass = 1;
    bool pictureWanted = false;
    std::shared_ptr<Texture2D> picture;
    long lastDrawCalls = 0;
    long totalDrawCalls = 0;
    // The device's counter as Account last saw it.
    long countedSoFar = 0;
};

RendererState& State()
{
    static RendererState state;
    return state;
}

// Walks the whole scene on each call. The pointers are plain, so the list is good only while none
// of those objects is destroyed.
template <class T> std::vector<T*> Live()
{
    std::vector<T*> found;
    for (GameObject* root : Runtime::scene().roots())
        for (T* t : root->GetComponentsInChildren<T>())
            if (t->isActiveAndEnabled())
                found.push_back(t);
    return found;
}

std::vector<Canvas*> RootCanvases()
{
    std::vector<Canvas*> canvases = Live<Canvas>();
    std::erase_if(canvases, [](Canvas* c) { return !c->isRootCanvas(); });
    // The stable sort keeps scene order between canvases with the same sortingOrder.
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortingOrder < b->sortingOrder; });
    return canvases;
}

// A canvas meant for a camera but without one is drawn over the screen too, rather than not at
// all.
bool DrawnOverScreen(const Canvas& c)
{
    return c.renderMode == Canvas::SCREEN_SPACE_OVERLAY || !c.worldCamera;
}

// The scale is relative to the screen: a 960x540 target for a 1920x1080 screen gives 0.5 both
// ways.
detail::PictureView ViewOf(int width, int height)
{
    return {width, height, static_cast<float>(width) / static_cast<float>(Screen::width()),
            static_cast<float>(height) / static_cast<float>(Screen::height())};
}

// Reads from whatever RenderTexture::active is at the time, so ReadScreen has to clear that first.
std::shared_ptr<Texture2D> PictureOfTarget(int width, int height)
{
    auto texture = std::make_shared<Texture2D>(width, height, TextureFormat::RGB24);
    texture->ReadPixels(Rect{0, 0, static_cast<float>(width), static_cast<float>(height)}, 0, 0);
    texture->Apply();
    return texture;
}

// Adds only what is new since the last call: with 100 counted and the device at 120, it adds 20.
// DrawCamera and DrawScreen can therefore both call it without counting twice.
void Account()
{
    RendererState& s = State();
    const long now = detail::RenderDevice::Get().drawCalls();
    s.totalDrawCalls += now - s.countedSoFar;
    s.countedSoFar = now;
}

void DrawWorld(const Camera& camera, int width, int height)
{
    detail::RenderDevice& device = detail::RenderDevice::Get();
    WorldView view;
    view.camera = &camera;
    view.renderer = device.renderer();
    view.width = width;
    view.height = height;
    // Half the picture's height shows orthographicSize units: 1080 pixels at size 5 give 108
    // pixels per unit. The lower bound avoids dividing by zero.
    view.pixelsPerUnit = static_cast<float>(height) / (2.0f * std::max(1e-6f, camera.orthographicSize));
    const Vector3 position = camera.transform()->position();
    view.centre = {position.x, position.y};

    std::vector<SpriteRenderer*> sprites = Live<SpriteRenderer>();
    std::stable_sort(sprites.begin(), sprites.end(),
                     [](const SpriteRenderer* a, const SpriteRenderer* b)
                     { return a->sortingOrder < b->sortingOrder; });
    for (SpriteRenderer* s : sprites)
    {
        if (!s->sprite || s->assetMissing || !s->sprite->texture() || s->color.a <= 0.0f)
            continue;
        const Rect& r = s->sprite->textureRect();
        const Vector3 scale = s->transform()->lossyScale();
        const float w = r.width / SpriteRenderer::PIXELS_PER_UNIT * scale.x;
        const float h = r.height / SpriteRenderer::PIXELS_PER_UNIT * scale.y;
        const Vector3 at = s->transform()->position();
        const Vector2 pivot = s->sprite->pivot();
        // World y points up, so the top edge lies above the pivot: at y = 1, with height 4 and
        // pivot.y = 0, it is at 5.
        const Vector2 topLeft = view.WorldToPixel({at.x - pivot.x * w, at.y + (1.0f - pivot.y) * h, 0.0f});
        const SDL_FRect dest{topLeft.x, topLeft.y, w * view.pixelsPerUnit, h * view.pixelsPerUnit};
        const SDL_Rect source{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                              static_cast<int>(r.height)};
        if (SDL_Texture* texture = device.TextureFor(*s->sprite->texture()))
            device.Copy(texture, &source, dest, s->color);
    }
    // The first two values are the pixel where the world's origin lands: width 800, centre x 2 and
    // 100 pixels per unit give 400 - 200 = 200. The negative scale turns y up into pixel rows
    // counting down.
    const detail::WorldPlacement placement{static_cast<float>(width) / 2.0f - view.centre.x * view.pixelsPerUnit,
                                           static_cast<float>(height) / 2.0f + view.centre.y * view.pixelsPerUnit,
                                           view.pixelsPerUnit, -view.pixelsPerUnit};
    for (ParticleSystem* system : Live<ParticleSystem>())
        if (!detail::UnderCanvas(*system))
            detail::ParticleDrawer::Get().Draw(*system, placement);
    // Passes draw after the sprites and particles, so over them. Each gets the raw renderer and
    // counts as one call, however much it draws.
    for (const auto& [handle, pass] : State().worldPasses)
    {
        pass(view);
        device.CountCall();
    }
}
} // namespace

namespace detail
{
// One camera into its target (or the screen's picture).
void DrawCamera(Camera& camera)
{
    RenderDevice& device = RenderDevice::Get();
    // Holding the target here keeps it alive until the drawing is done.
    const std::shared_ptr<RenderTexture> target = camera.targetTexture();
    device.SetTarget(target ? target->NativeTexture() : nullptr);
    const int width = camera.pixelWidth();
    const int height = camera.pixelHeight();
    if (camera.clearFlags == CLEAR_SKYBOX || camera.clearFlags == CLEAR_SOLID_COLOR)
        device.Clear(camera.backgroundColor);
    if (camera.cullingMask & 1)
        DrawWorld(camera, width, height);
    for (Canvas* canvas : RootCanvases())
        if (!DrawnOverScreen(*canvas) && canvas->worldCamera.Get() == &camera)
            CanvasDrawer::Get().DrawCanvas(*canvas, ViewOf(width, height));
    // Goes back to the screen, not to the target that was set before the call.
    device.SetTarget(nullptr);
    Account();
}
} // namespace detail

void Renderer::DrawScreen()
{
    detail::RenderDevice& device = detail::RenderDevice::Get();
    device.SetTarget(nullptr);
    device.Clear(Color::black());
    std::vector<Camera*> cameras = Live<Camera>();
    // Cameras with a target texture take no part in the screen's picture; they draw when Render is
    // called on them.
    std::erase_if(cameras, [](Camera* c) { return c->targetTexture() != nullptr; });
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    for (Camera* camera : cameras)
        detail::DrawCamera(*camera);
    for (Canvas* canvas : RootCanvases())
        if (DrawnOverScreen(*canvas))
            detail::CanvasDrawer::Get().DrawCanvas(*canvas, ViewOf(Screen::width(), Screen::height()));
    if (State().overlay)
    {
        State().overlay(device.renderer());
        device.CountCall();
    }
    Account();
}

void Renderer::RenderFrame()
{
    RendererState& s = State();
    // Layout runs even on frames that draw nothing, so canvases have their layout without a window
    // too.
    for (Canvas* canvas : RootCanvases())
        canvas->LayoutToScreen();
    detail::RenderDevice& device = detail::RenderDevice::Get();
    const long before = s.totalDrawCalls;
    if (device.windowed() || s.pictureWanted)
    {
        DrawScreen();
        // Must come before the present, after which SDL no longer guarantees what the back buffer
        // holds.
        if (s.pictureWanted)
            s.picture = ReadScreen();
        s.pictureWanted = false;
        if (device.windowed())
            SDL_RenderPresent(device.renderer());
        detail::CanvasDrawer::Get().EndFrame();
        device.Sweep();
    }
    // Covers this frame's drawing only. Calls from Camera::Render between frames go into the total
    // alone, and a frame without drawing gives 0.
    s.lastDrawCalls = s.totalDrawCalls - before;
}

void Renderer::RequestPicture()
{
    State().pictureWanted = true;
}

std::shared_ptr<Texture2D> Renderer::TakePicture()
{
    // Hands the picture over once; a second call returns null until another requested one has been
    // drawn.
    return std::exchange(State().picture, nullptr);
}

std::shared_ptr<Texture2D> Renderer::ReadScreen()
{
    // Read from the screen whatever the active read source is, and leave that as it was.
    struct KeepActive
    {
        // The destructor puts the old source back even if the read throws, and runs only after the
        // returned picture has been made.
        std::shared_ptr<RenderTexture> kept = std::exchange(RenderTexture::active, nullptr);
        ~KeepActive() { RenderTexture::active = std::move(kept); }
    } keep;
    return PictureOfTarget(Screen::width(), Screen::height());
}

long Renderer::drawCalls()
{
    return State().lastDrawCalls;
}
long Renderer::totalDrawCalls()
{
    return State().totalDrawCalls;
}

void Renderer::SetOverlayPass(std::function<void(SDL_Renderer*)> pass)
{
    State().overlay = std::move(pass);
}

int Renderer::AddWorldPass(std::function<void(const WorldView&)> pass)
{
    // Handles start at 1 and are not reused, so an old handle cannot remove a newer pass.
    const int handle = State().nextPass++;
    State().worldPasses.emplace(handle, std::move(pass));
    return handle;
}

// An unknown handle does nothing. A pass must not remove itself while it runs, as DrawWorld is
// still iterating over the map.
void Renderer::RemoveWorldPass(int handle)
{
    State().worldPasses.erase(handle);
}

void Renderer::UseWindowRenderer(SDL_Renderer* renderer)
{
    // SDL textures belong to the renderer that made them, so this has to happen before the device
    // switches.
    GuiOverlay::ReleaseTextures();
    detail::CanvasDrawer::Get().EndFrame();
    detail::RenderDevice::Get().UseWindowRenderer(renderer);
}

// Drops the picture and any request for one, but keeps the overlay, the world passes and the
// counts.
void Renderer::Shutdown()
{
    GuiOverlay::ReleaseTextures();
    detail::RenderDevice::Get().Shutdown();
    State().picture.reset();
    State().pictureWanted = false;
}
} // namespace hk::engine
