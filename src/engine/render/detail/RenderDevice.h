#pragma once
// The one SDL renderer everything draws with: the window's when there is a window, otherwise a
// software renderer over an off-screen ARGB8888 surface of the screen's size, made only when
// something first wants pixels. Every drawing call goes through here so that a frame's draw
// calls can be counted, and textures are uploaded once per pixel change and kept per texture.

#include "engine/core/Math.h"
#include "engine/ui/Color.h"

#include <SDL.h>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace hk::engine
{
class Texture2D;
}

namespace hk::engine::detail
{
// A turn of a drawing about a point of the picture, in degrees clockwise on the screen.
struct Turn
{
    double degrees = 0.0;
    SDL_FPoint centre{};
};

class RenderDevice
{
public:
    static RenderDevice& Get();

    // The renderer, made on first use. In a window it is the window's; headless its surface
    // follows the screen's size (a new size makes a new renderer: `generation` grows).
    SDL_Renderer* renderer();
    bool ready() const { return m_renderer != nullptr; }
    unsigned long long generation() const { return m_generation; }

    // The window hands its renderer over (null: back to headless). Caches are dropped.
    void UseWindowRenderer(SDL_Renderer* renderer);
    bool windowed() const { return m_windowed; }
    // Frees the headless renderer and every cached texture.
    void Shutdown();

    // The texture's pixels on the renderer, uploaded again when they changed; null for a
    // texture without pixels.
    SDL_Texture* TextureFor(const Texture2D& texture);
    // Forgets textures whose Texture2D is gone.
    void Sweep();

    // Drawing, counted.
    void SetTarget(SDL_Texture* target);
    void SetClip(const SDL_Rect* clip);
    void Clear(Color color);
    void FillRect(const SDL_FRect& rect, Color color, const Turn& turn = {});
    void Copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& dest, Color tint, const Turn& turn = {});
    // Triangles of `vertices` picked by `indices`, in one call.
    void Geometry(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                  int indexCount);
    // A soft round dot, white, opaque inside: what a particle looks like.
    SDL_Texture* ParticleDot();
    // Every drawing call so far.
    long drawCalls() const { return m_drawCalls; }
    void CountCall() { ++m_drawCalls; }

    // The ARGB8888 pixels of `area` of the current target, row by row.
    std::vector<std::uint32_t> ReadPixels(const SDL_Rect& area);

private:
    struct CachedTexture
    {
        std::weak_ptr<const Texture2D> owner;
        SDL_Texture* texture = nullptr;
        unsigned long long updateCount = 0;
    };
    void DropCaches();

    // One white pixel: turned rectangles of a colour are copies of it.
    SDL_Texture* White();

    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_white = nullptr;
    SDL_Texture* m_dot = nullptr;
    SDL_Surface* m_surface = nullptr;
    bool m_windowed = false;
    unsigned long long m_generation = 0;
    long m_drawCalls = 0;
    std::unordered_map<int, CachedTexture> m_textures;
};

// The byte of a colour channel 0..1.
inline std::uint8_t ChannelByte(float c)
{
    return static_cast<std::uint8_t>(c <= 0.0f ? 0 : c >= 1.0f ? 255 : c * 255.0f + 0.5f);
}

// RGBA pixels of a texture as ARGB8888 words.
std::vector<std::uint32_t> ToArgb(const Texture2D& texture);
} // namespace hk::engine::detail
