#pragma once
// An off-screen picture that cameras can draw into and that Texture2D::ReadPixels reads from
// while it is the active one. Its pixels live on the renderer; they are made when something
// first draws into it or reads it, transparent black.

#include "engine/core/Object.h"

#include <memory>

struct SDL_Texture;

namespace hk::engine
{
class RenderTexture final : public Object
{
public:
    // Throws std::invalid_argument unless both sides lie in 1..Texture2D::MAX_SIZE. The 2D
    // renderer keeps no depth buffer; `depth` is kept for who asks.
    RenderTexture(int width, int height, int depth = 24);
    ~RenderTexture() override;
    RenderTexture(const RenderTexture&) = delete;
    RenderTexture& operator=(const RenderTexture&) = delete;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    // Frees the pixels; the next use makes them again.
    void Release();

    // The read source of Texture2D::ReadPixels (null: the screen's picture).
    static std::shared_ptr<RenderTexture> active;

    // The renderer's texture, made on first use. For the renderer only.
    SDL_Texture* NativeTexture();

private:
    int m_width;
    int m_height;
    int m_depth;
    SDL_Texture* m_texture = nullptr;
    unsigned long long m_deviceGeneration = 0;
};
} // namespace hk::engine
