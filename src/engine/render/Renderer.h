#pragma once
// Turns the scene into pixels. Headless (the default) nothing is drawn unless something wants
// the pixels: a frame asked for with RequestPicture, a camera's Render, a read-back. In a
// window every frame is drawn and shown.
//
// A screen frame: the cameras that draw to the screen, in the order of their `depth`; then
// the overlay canvases in sorting order; then the overlay pass (the immediate-mode GUI).
// Drawing is one SDL renderer call per graphic, and one per particle system for all its
// particles: textures are uploaded once per change and labels laid out once per change, and
// SDL's own command queue batches the calls. A camera that sees the default layer draws the
// world's sprites, then the particle systems that are not under a canvas, then the world
// passes; a particle system under a canvas is drawn with that canvas, in hierarchy order.

#include "engine/core/Math.h"

#include <functional>
#include <memory>

struct SDL_Renderer;

namespace hk::engine
{
class Camera;
class Texture2D;

// What a world pass draws into: the camera, the renderer, and where world points land.
struct WorldView
{
    const Camera* camera = nullptr;
    SDL_Renderer* renderer = nullptr;
    int width = 0;
    int height = 0;
    float pixelsPerUnit = 1.0f;
    Vector2 centre; // the camera's world position

    // The picture pixel (top-left origin) of a world point.
    Vector2 WorldToPixel(Vector3 world) const
    {
        return {(world.x - centre.x) * pixelsPerUnit + static_cast<float>(width) / 2.0f,
                static_cast<float>(height) / 2.0f - (world.y - centre.y) * pixelsPerUnit};
    }
};

class Renderer
{
public:
    // The end of a frame: root canvases follow the screen; in a window, or when a picture was
    // asked for, the screen is drawn (and shown, in a window).
    static void RenderFrame();
    // Draws the screen's picture now.
    static void DrawScreen();

    // The next RenderFrame draws even headless and keeps a copy of what it drew.
    static void RequestPicture();
    // That copy (RGB24, the screen's size), once; null when none was made.
    static std::shared_ptr<Texture2D> TakePicture();
    // The screen's picture as it is now (RGB24).
    static std::shared_ptr<Texture2D> ReadScreen();

    // Drawing calls of the last RenderFrame, and of everything since (Camera::Render included).
    // A simple or side-filled image is one copy, a sliced one up to nine, a tiled one a copy per
    // frame part and per tile that meets the picture, a radially filled one a single triangle fan.
    static long drawCalls();
    static long totalDrawCalls();

    // Called after the cameras and overlay canvases of a drawn screen frame, never headless
    // without pixels. One pass; installing another replaces it, null removes it.
    static void SetOverlayPass(std::function<void(SDL_Renderer*)> pass);
    // Drawn by every camera that sees the default layer, after its sprites and particles.
    static int AddWorldPass(std::function<void(const WorldView&)> pass);
    static void RemoveWorldPass(int handle);

    // The window's renderer takes over (null: headless again).
    static void UseWindowRenderer(SDL_Renderer* renderer);
    // Frees the renderer and everything on it (tests, the end of a run).
    static void Shutdown();
};
} // namespace hk::engine
