/*
 * Rewrites a graphic's ARGB pixels in place, on the CPU, with a function that Find picks by exact
 * shader name.
 */
#include "engine/render/PixelShaders.h"

#include <algorithm>
#include <cmath>

namespace hk::engine
{
namespace
{
// The weights add up to 1024, so white gives (1024 * 255 + 512) >> 10 = 255 and the result always
// fits its byte; the 512 rounds to nearest.
void Gray(std::uint32_t* argb, int width, int height, const PixelPlacement&, const Material&)
{
    for (std::uint32_t* p = argb; p != argb + static_cast<std::ptrdiff_t>(width) * height; ++p)
    {
        const std::uint32_t r = (*p >> 16) & 0xFF;
        const std::uint32_t g = (*p >> 8) & 0xFF;
        const std::uint32_t b = *p & 0xFF;
        // Fixed-point weights of 0.299, 0.587, 0.114 (out of 1024).
        const std::uint32_t l = (306 * r + 601 * g + 117 * b + 512) >> 10;
        *p = (*p & 0xFF000000u) | (l << 16) | (l << 8) | l;
    }
}

void GuideMask(std::uint32_t* argb, int width, int height, const PixelPlacement& at, const Material& material)
{
    const Vector4 center = material.GetVector("_Center");
    const float radius = material.GetFloat("_Silder");
    for (int y = 0; y < height; ++y)
    {
        const float localY = (at.originY - (at.top + static_cast<float>(y) + 0.5f)) * at.unitsPerPixel - center.y;
        std::uint32_t* row = argb + static_cast<std::ptrdiff_t>(y) * width;
        for (int x = 0; x < width; ++x)
        {
            const float localX = (at.left + static_cast<float>(x) + 0.5f - at.originX) * at.unitsPerPixel - center.x;
            // The soft edge lies outside the radius: with radius 100, a distance of 100.25 gives
            // coverage 0.25, and an alpha of 200 becomes 50.
            const float coverage = std::clamp(std::sqrt(localX * localX + localY * localY) - radius, 0.0f, 1.0f);
            if (coverage >= 1.0f)
                continue;
            const auto alpha = static_cast<std::uint32_t>(static_cast<float>(row[x] >> 24) * coverage + 0.5f);
            row[x] = (row[x] & 0x00FFFFFFu) | (alpha << 24);
        }
    }
}
} // namespace

// Null tells the caller that the name has no pixel function.
PixelShader PixelShaders::Find(std::string_view shaderName)
{
    if (shaderName == GRAY)
        return &Gray;
    if (shaderName == GUIDE_MASK)
        return &GuideMask;
    return nullptr;
}
} // namespace hk::engine
