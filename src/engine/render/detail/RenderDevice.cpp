/*
 * Owns the SDL renderer that drawing goes through, either a software one over an off-screen
 * surface or one lent by a window, and caches the textures made for it. Drawing methods fetch it
 * through renderer(), which creates or resizes the off-screen one on demand. Cached textures
 * belong to one renderer, so each switch or shutdown drops them and raises m_generation, a mark by
 * which textures kept elsewhere can be told to be stale. TextureFor uploads on first use or
 * change, and Sweep frees what has lost its owner.
 */
#include "engine/render/detail/RenderDevice.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace hk::engine::detail
{
RenderDevice& RenderDevice::Get()
{
    static RenderDevice device;
    return device;
}

SDL_Renderer* RenderDevice::renderer()
{
    if (m_windowed)
        return m_renderer;
    // A surface has a fixed size, so a new screen size means starting over, with all cached
    // textures gone. A window's renderer returned above is never resized here.
    if (m_surface && (m_surface->w != Screen::width() || m_surface->h != Screen::height()))
        Shutdown();
    if (!m_renderer)
    {
        m_surface = SDL_CreateRGBSurfaceWithFormat(0, Screen::width(), Screen::height(), 32, SDL_PIXELFORMAT_ARGB8888);
        if (!m_surface)
            throw std::runtime_error(std::string("cannot make the off-screen picture: ") + SDL_GetError());
        m_renderer = SDL_CreateSoftwareRenderer(m_surface);
        if (!m_renderer)
        {
            // Both members must be null again after a failure, so that the next call starts from
            // nothing.
            SDL_FreeSurface(m_surface);
            m_surface = nullptr;
            throw std::runtime_error(std::string("cannot make the software renderer: ") + SDL_GetError());
        }
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_BLEND);
        ++m_generation;
    }
    return m_renderer;
}

// The renderer stays the caller's and is never destroyed here. Null returns to the off-screen
// picture, made at the next use. Switch away before destroying a lent renderer, since its textures
// are destroyed with it and the caches would hold dead pointers.
void RenderDevice::UseWindowRenderer(SDL_Renderer* renderer)
{
    Shutdown();
    m_windowed = renderer != nullptr;
    m_renderer = renderer;
    if (renderer)
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    ++m_generation;
}

void RenderDevice::DropCaches()
{
    if (m_white)
        SDL_DestroyTexture(m_white);
    m_white = nullptr;
    if (m_dot)
        SDL_DestroyTexture(m_dot);
    m_dot = nullptr;
    for (auto& [id, cached] : m_textures)
        SDL_DestroyTexture(cached.texture);
    m_textures.clear();
}

void RenderDevice::Shutdown()
{
    // Order matters: textures go before the renderer that owns them, and the surface goes last
    // because the software renderer draws into it.
    DropCaches();
    if (!m_windowed && m_renderer)
        SDL_DestroyRenderer(m_renderer);
    if (m_surface)
        SDL_FreeSurface(m_surface);
    m_renderer = nullptr;
    m_surface = nullptr;
    m_windowed = false;
    ++m_generation;
}

std::vector<std::uint32_t> ToArgb(const Texture2D& texture)
{
    const auto& pixels = texture.GetPixels32();
    std::vector<std::uint32_t> argb(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        const Color32 c = pixels[i];
        // Opaque orange with r 255, g 128, b 0 packs to 0xFFFF8000.
        argb[i] = (std::uint32_t{c.a} << 24) | (std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b;
    }
    return argb;
}

SDL_Texture* RenderDevice::TextureFor(const Texture2D& texture)
{
    if (texture.width() < 1 || texture.IsDestroyed())
        return nullptr;
    CachedTexture& cached = m_textures[texture.GetInstanceID()];
    // A hit needs an unchanged update count and a living owner, so an entry whose texture has died
    // is not served even if its ID comes up again.
    if (cached.texture && cached.updateCount == texture.updateCount() && !cached.owner.expired())
        return cached.texture;
    if (!cached.texture)
    {
        // Uploaded in the target's own format: blits then need no conversion.
        cached.texture = SDL_CreateTexture(renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                           texture.width(), texture.height());
        if (!cached.texture)
        {
            Debug::LogError("cannot upload the texture '" + texture.name() + "': " + SDL_GetError());
            // Removing the entry lets a later call try again and keeps null textures out of the
            // map.
            m_textures.erase(texture.GetInstanceID());
            return nullptr;
        }
        SDL_SetTextureBlendMode(cached.texture, SDL_BLENDMODE_BLEND);
    }
    const std::vector<std::uint32_t> argb = ToArgb(texture);
    // The pitch is in bytes: four for each pixel of a row.
    SDL_UpdateTexture(cached.texture, nullptr, argb.data(), texture.width() * 4);
    cached.owner = texture.weak_from_this();
    cached.updateCount = texture.updateCount();
    return cached.texture;
}

void RenderDevice::Sweep()
{
    for (auto it = m_textures.begin(); it != m_textures.end();)
    {
        // Only the weak reference is tested, so the cache never keeps a texture alive; its SDL
        // copy lasts until this runs or the caches are dropped.
        if (it->second.owner.expired())
        {
            SDL_DestroyTexture(it->second.texture);
            it = m_textures.erase(it);
        }
        else
            ++it;
    }
}

void RenderDevice::SetTarget(SDL_Texture* target)
{
    // Null means the renderer's own picture again.
    SDL_SetRenderTarget(renderer(), target);
}

void RenderDevice::SetClip(const SDL_Rect* clip)
{
    SDL_RenderSetClipRect(renderer(), clip);
}

void RenderDevice::Clear(Color color)
{
    SDL_SetRenderDrawColor(renderer(), ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b),
                           ChannelByte(color.a));
    // SDL clears the whole target whatever the clip. The renderer() call above may have replaced
    // m_renderer, so the member is current only from here on.
    SDL_RenderClear(m_renderer);
    ++m_drawCalls;
}

// A single white pixel becomes any plain colour through Copy's tint. If creation fails it stays
// null and the next call tries again.
SDL_Texture* RenderDevice::White()
{
    if (!m_white)
    {
        m_white = SDL_CreateTexture(renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 1, 1);
        const std::uint32_t white = 0xFFFFFFFFu;
        if (m_white)
        {
            SDL_UpdateTexture(m_white, nullptr, &white, 4);
            SDL_SetTextureBlendMode(m_white, SDL_BLENDMODE_BLEND);
        }
    }
    return m_white;
}

void RenderDevice::FillRect(const SDL_FRect& rect, Color color, const Turn& turn)
{
    // SDL's rectangle fill cannot turn, so a turned one is a stretched copy of the white pixel.
    // Copy counts the draw call, hence the early return.
    if (turn.degrees != 0.0)
    {
        if (SDL_Texture* white = White())
            Copy(white, nullptr, rect, color, turn);
        return;
    }
    SDL_SetRenderDrawColor(renderer(), ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b),
                           ChannelByte(color.a));
    SDL_RenderFillRectF(m_renderer, &rect);
    ++m_drawCalls;
}

void RenderDevice::Copy(SDL_Texture* texture, const SDL_Rect* source, const SDL_FRect& dest, Color tint,
                        const Turn& turn)
{
    // The tint is stored on the texture and outlives the call, so it is set on every copy, white
    // included.
    SDL_SetTextureColorMod(texture, ChannelByte(tint.r), ChannelByte(tint.g), ChannelByte(tint.b));
    SDL_SetTextureAlphaMod(texture, ChannelByte(tint.a));
    if (turn.degrees == 0.0)
        SDL_RenderCopyF(renderer(), texture, source, &dest);
    else
    {
        // SDL wants the pivot relative to the destination: a centre at 60 with the rectangle
        // starting at 50 gives 10.
        const SDL_FPoint centre{turn.centre.x - dest.x, turn.centre.y - dest.y};
        SDL_RenderCopyExF(renderer(), texture, source, &dest, turn.degrees, &centre, SDL_FLIP_NONE);
    }
    ++m_drawCalls;
}

SDL_Texture* RenderDevice::ParticleDot()
{
    constexpr int SIZE = 16;
    if (!m_dot)
    {
        // Full inside three quarters of the radius, fading to nothing at the rim.
        std::vector<std::uint32_t> argb(SIZE * SIZE);
        for (int y = 0; y < SIZE; ++y)
            for (int x = 0; x < SIZE; ++x)
            {
                const float dx = (static_cast<float>(x) + 0.5f) / (SIZE / 2.0f) - 1.0f;
                const float dy = (static_cast<float>(y) + 0.5f) / (SIZE / 2.0f) - 1.0f;
                // Distance is measured from texel centres, with 1 at the rim. Texel (8, 8) is at
                // 0.09 and clamps to full, (0, 8) at 0.94 gets about 0.24, and the corner (0, 0)
                // at 1.33 gets 0. Colour stays white throughout, so tints show unchanged and the
                // edge does not darken.
                const float alpha = std::clamp((1.0f - std::sqrt(dx * dx + dy * dy)) * 4.0f, 0.0f, 1.0f);
                argb[static_cast<std::size_t>(y * SIZE + x)] = (std::uint32_t{ChannelByte(alpha)} << 24) | 0xFFFFFFu;
            }
        m_dot = SDL_CreateTexture(renderer(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, SIZE, SIZE);
        if (m_dot)
        {
            SDL_UpdateTexture(m_dot, nullptr, argb.data(), SIZE * 4);
            SDL_SetTextureBlendMode(m_dot, SDL_BLENDMODE_BLEND);
        }
    }
    return m_dot;
}

void RenderDevice::Geometry(SDL_Texture* texture, const SDL_Vertex* vertices, int vertexCount, const int* indices,
                            int indexCount)
{
    // The vertices' colours tint; a copy's tint left on the texture must not.
    if (texture)
    {
        SDL_SetTextureColorMod(texture, 255, 255, 255);
        SDL_SetTextureAlphaMod(texture, 255);
    }
    SDL_RenderGeometry(renderer(), texture, vertices, vertexCount, indices, indexCount);
    ++m_drawCalls;
}

// Reads from the current target, rows packed without padding, as ARGB values like those ToArgb
// makes. The width and height must not be negative, since they size the buffer.
std::vector<std::uint32_t> RenderDevice::ReadPixels(const SDL_Rect& area)
{
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(area.w) * static_cast<std::size_t>(area.h));
    if (SDL_RenderReadPixels(renderer(), &area, SDL_PIXELFORMAT_ARGB8888, pixels.data(), area.w * 4) != 0)
        throw std::runtime_error(std::string("cannot read the picture back: ") + SDL_GetError());
    return pixels;
}
} // namespace hk::engine::detail
