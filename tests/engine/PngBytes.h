#pragma once
// Real PNG files for the texture tests, written with stb's encoder.

#include "engine/ui/Color.h"

#include <stb_image_write.h>
#include <string>
#include <vector>

namespace hk::test
{
// The pixel of a test image at (x, y): every pixel differs, so a block copied from the wrong
// place shows.
inline engine::Color32 PatternPixel(int x, int y)
{
    return {static_cast<std::uint8_t>(x * 16 + 1), static_cast<std::uint8_t>(y * 16 + 2),
            static_cast<std::uint8_t>(x + y), static_cast<std::uint8_t>(255 - x)};
}

inline std::vector<engine::Color32> PatternPixels(int width, int height)
{
    std::vector<engine::Color32> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(PatternPixel(x, y));
    return pixels;
}

// A PNG of the pattern, rows from the top.
inline std::string PatternPng(int width, int height)
{
    const std::vector<engine::Color32> pixels = PatternPixels(width, height);
    std::string png;
    stbi_write_png_to_func([](void* context, void* data, int size)
                           { static_cast<std::string*>(context)->append(static_cast<const char*>(data), size); },
                           &png, width, height, 4, pixels.data(), width * 4);
    return png;
}
} // namespace hk::test
