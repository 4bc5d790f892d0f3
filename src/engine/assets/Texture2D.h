#pragma once
// A texture with its pixels in memory: 32-bit RGBA, always readable by the program. Pixel
// coordinates start at the top-left corner, x to the right and y downwards, as in the image
// files; sprite rectangles and pixel blocks use the same coordinates. Nothing is uploaded
// anywhere in the headless engine, so pixel writes take effect at once.
//
// ".png" assets decode into textures; a file that is no PNG, or a PNG larger than MAX_SIZE on
// a side, is refused with its reason.

#include "engine/assets/Asset.h"
#include "engine/ui/Color.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk::engine
{
// Shared by its holders; scripts reach it without owning it, so it hands out shares of itself.
class Texture2D final : public Asset, public std::enable_shared_from_this<Texture2D>
{
public:
    // The largest side a texture may have.
    static constexpr int MAX_SIZE = 8192;

    // A texture of transparent black pixels. Throws std::invalid_argument unless both sides lie
    // in 1..MAX_SIZE.
    Texture2D(int width, int height, std::string name = {});

    // The decoded image, or null with the reason in `error`.
    static std::shared_ptr<Texture2D> DecodePng(std::string_view bytes, std::string name, std::string& error);

    int width() const { return m_width; }
    int height() const { return m_height; }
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

private:
    void ReleaseContent() override;
    void CheckBlock(int x, int y, int blockWidth, int blockHeight) const;

    int m_width;
    int m_height;
    std::vector<Color32> m_pixels;
};
} // namespace hk::engine
