/*
 * Manages the renderer-side pixels of an off-screen picture and copies pixels from it, or from the
 * screen, into a Texture2D. The SDL texture is made lazily by NativeTexture and tagged with the
 * device generation, so a handle from an earlier renderer is neither used nor destroyed. Code that
 * switches the render target here puts the previous one back when it finishes.
 */
#include "engine/render/RenderTexture.h"

#include "engine/assets/Texture2D.h"
#include "engine/core/Application.h"
#include "engine/render/detail/RenderDevice.h"

#include <stdexcept>
#include <string>

namespace hk::engine
{
std::shared_ptr<RenderTexture> RenderTexture::active;

RenderTexture::RenderTexture(int width, int height, int depth) : m_width(width), m_height(height), m_depth(depth)
{
    if (width < 1 || height < 1 || width > Texture2D::MAX_SIZE || height > Texture2D::MAX_SIZE)
        throw std::invalid_argument("render target size " + std::to_string(width) + "x" + std::to_string(height) +
                                    " is outside 1.." + std::to_string(Texture2D::MAX_SIZE));
}

RenderTexture::~RenderTexture()
{
    Release();
}

void RenderTexture::Release()
{
    // A texture of an earlier renderer went with that renderer.
    if (m_texture && m_deviceGeneration == detail::RenderDevice::Get().generation())
        SDL_DestroyTexture(m_texture);
    m_texture = nullptr;
}

SDL_Texture* RenderTexture::NativeTexture()
{
    detail::RenderDevice& device = detail::RenderDevice::Get();
    SDL_Renderer* renderer = device.renderer();
    // A texture from an older generation falls through and is replaced without being destroyed,
    // since SDL frees a renderer's textures along with it.
    if (m_texture && m_deviceGeneration == device.generation())
        return m_texture;
    m_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, m_width, m_height);
    if (!m_texture)
        throw std::runtime_error(std::string("cannot make a render target: ") + SDL_GetError());
    m_deviceGeneration = device.generation();
    SDL_SetTextureBlendMode(m_texture, SDL_BLENDMODE_BLEND);
    // Clearing works on the current target, so the new texture is set briefly and the old target
    // restored; this may run in the middle of other drawing.
    SDL_Texture* previous = SDL_GetRenderTarget(renderer);
    device.SetTarget(m_texture);
    device.Clear(Color::clear());
    device.SetTarget(previous);
    return m_texture;
}

void Texture2D::ReadPixels(const Rect& source, int destX, int destY)
{
    const int x = static_cast<int>(source.x);
    const int y = static_cast<int>(source.y);
    const int w = static_cast<int>(source.width);
    const int h = static_cast<int>(source.height);
    // The shared pointer keeps the source alive for the whole read.
    const std::shared_ptr<RenderTexture> from = RenderTexture::active;
    const int sourceWidth = from ? from->width() : Screen::width();
    const int sourceHeight = from ? from->height() : Screen::height();
    // The sums are widened because x + w could overflow an int. A rectangle that fails throws
    // before the render target or any pixel is touched.
    if (x < 0 || y < 0 || w < 1 || h < 1 || static_cast<long long>(x) + w > sourceWidth ||
        static_cast<long long>(y) + h > sourceHeight)
        throw std::out_of_range("ReadPixels: the rectangle (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                                std::to_string(w) + ", " + std::to_string(h) + ") is not inside the picture of " +
                                std::to_string(sourceWidth) + "x" + std::to_string(sourceHeight));
    // Comes before the read because the loop below writes to m_pixels without checking its
    // indices.
    CheckBlock(destX, destY, w, h);
    detail::RenderDevice& device = detail::RenderDevice::Get();
    SDL_Texture* previous = SDL_GetRenderTarget(device.renderer());
    device.SetTarget(from ? from->NativeTexture() : nullptr);
    const std::vector<std::uint32_t> argb = device.ReadPixels(SDL_Rect{x, y, w, h});
    device.SetTarget(previous);
    const bool opaque = m_format == TextureFormat::RGB24;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
        {
            const std::uint32_t p =
                argb[static_cast<std::size_t>(row) * static_cast<std::size_t>(w) + static_cast<std::size_t>(col)];
            // Rows keep their order, with no vertical flip. A word of 0x80FF4010 is stored as red
            // 0xFF, green 0x40, blue 0x10, and alpha 0x80, or 255 for RGB24.
            m_pixels[static_cast<std::size_t>(destY + row) * static_cast<std::size_t>(m_width) +
                     static_cast<std::size_t>(destX + col)] = {
                static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8), static_cast<std::uint8_t>(p),
                opaque ? std::uint8_t{255} : static_cast<std::uint8_t>(p >> 24)};
        }
}
} // namespace hk::engine
