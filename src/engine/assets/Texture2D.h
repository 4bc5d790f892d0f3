#pragma once
// A texture with its pixels in memory: 32-bit RGBA, always readable by the program. Pixel
// coordinates start at the top-left corner, x to the right and y downwards, as in the image
// files; sprite rectangles and pixel blocks use the same coordinates. Nothing is uploaded
// anywhere in the headless engine, so pixel writes take effect at once.
//
// ".png" assets decode into textures; a file that is no PNG, or a PNG larger than MAX_SIZE on
// a side, is refused with its reason.
//
// The format says what the pixels keep: RGBA32 all four channels, RGB24 no alpha (its pixels
// read as opaque and its raw data has 3 bytes a pixel). Drawing reads the pixels as they were
// at the last Apply (or creation, or decoding): Apply tells the renderer they changed.

#include "engine/assets/Asset.h"
#include "engine/core/Math.h"
#include "engine/ui/Color.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk::engine
{
enum class TextureFormat
{
    RGBA32,
    RGB24,
};

// Shared by its holders; scripts reach it without owning it, so it hands out shares of itself.
class Texture2D final : public Asset, public std::enable_shared_from_this<Texture2D>
{
public:
    // The largest side a texture may have.
    static constexpr int MAX_SIZE = 8192;

    // A texture of transparent black pixels. Throws std::invalid_argument unless both sides lie
    // in 1..MAX_SIZE.
    Texture2D(int width, int height, std::string name = {});
    // The same in `format`; textures keep no mipmaps, so `mipChain` is accepted and ignored.
    Texture2D(int width, int height, TextureFormat format, bool mipChain = false, std::string name = {});

    // The decoded image, or null with the reason in `error`.
    static std::shared_ptr<Texture2D> DecodePng(std::string_view bytes, std::string name, std::string& error);

    int width() const { return m_width; }
    int height() const { return m_height; }
    TextureFormat format() const { return m_format; }
    // Row by row from the top, each row from the left.
    const std::vector<Color32>& GetPixels32() const { return m_pixels; }
    Color32 GetPixel(int x, int y) const;
    // The block of `blockWidth` by `blockHeight` pixels whose top-left pixel is (x, y), row by
    // row. Throws std::out_of_range unless the block has a positive size and lies inside.
    std::vector<Color32> GetPixels(int x, int y, int blockWidth, int blockHeight) const;
    // Writes such a block; `pixels` holds blockWidth * blockHeight entries. Throws
    // std::out_of_range as GetPixels does, std::invalid_argument for a wrong pixel count.
    void SetPixels(int x, int y, int blockWidth, int blockHeight, std::span<const Color32> pixels);
    // Whether the block lies inside this texture with a positive size.
    bool Contains(int x, int y, int blockWidth, int blockHeight) const;

    // Copies the pixel rectangle `source` (whole pixels, top-left origin) of the active render
    // target (RenderTexture::active; the screen's picture when none) to (destX, destY) here.
    // Throws std::out_of_range when either rectangle does not lie inside.
    void ReadPixels(const Rect& source, int destX, int destY);
    // Marks the pixels as changed for the renderer, which uploads them again before it draws.
    void Apply();
    // How often Apply ran; the renderer's texture cache compares it.
    unsigned long long updateCount() const { return m_updateCount; }
    // The pixels in the texture's format, row by row from the top.
    std::vector<std::uint8_t> GetRawTextureData() const;
    // The pixels as a PNG file (RGB for RGB24, RGBA otherwise).
    std::vector<std::uint8_t> EncodeToPNG() const;

private:
    void ReleaseContent() override;
    void CheckBlock(int x, int y, int blockWidth, int blockHeight) const;

    int m_width;
    int m_height;
    TextureFormat m_format = TextureFormat::RGBA32;
    unsigned long long m_updateCount = 0;
    std::vector<Color32> m_pixels;
};
} // namespace hk::engine
