#pragma once
// Draws the immediate-mode GUI of the current frame onto an SDL renderer, over what is there
// (the renderer's overlay pass). Its font atlas becomes a texture of that renderer, made again
// when the renderer or the atlas changes. Nothing is drawn for a frame without GUI controls.

struct SDL_Renderer;

namespace hk::engine
{
class GuiOverlay
{
public:
    // True when something was drawn.
    static bool Draw(SDL_Renderer* renderer);
    // Frees the font texture made for a renderer. Call before that renderer is destroyed (a
    // new renderer may come at the same address).
    static void ReleaseTextures();
};
} // namespace hk::engine
