#pragma once
// The shaders the 2D renderer knows by name, as functions over a graphic's finished pixels.
// A graphic whose material names one of them is drawn into a buffer first (its sprite or
// colour, tinted), the function rewrites the buffer, and the result is drawn; other shader
// names draw as the default material.
//
//   "UI/Gray"        each pixel's luminance (0.299 R + 0.587 G + 0.114 B), alpha kept.
//   "UI/GuideMask"   the graphic as it is outside the circle of radius "_Silder" around
//                    "_Center" (x, y; canvas-local units, the canvas centre as origin, y up),
//                    fully clear inside it, with a one-unit soft edge.

#include "engine/assets/Material.h"

#include <cstdint>
#include <string_view>

namespace hk::engine
{
// Where the buffer's pixels lie: the canvas-local point of the buffer pixel (x, y) is
// ((left + x + 0.5 - originX) * unitsPerPixel, (originY - (top + y + 0.5)) * unitsPerPixel).
struct PixelPlacement
{
    float left = 0.0f;
    float top = 0.0f;
    float originX = 0.0f;
    float originY = 0.0f;
    float unitsPerPixel = 1.0f;
};

// Rewrites `argb` (width * height ARGB8888 words, row by row) in place.
using PixelShader = void (*)(std::uint32_t* argb, int width, int height, const PixelPlacement& placement,
                             const Material& material);

class PixelShaders
{
public:
    static constexpr std::string_view GRAY = "UI/Gray";
    static constexpr std::string_view GUIDE_MASK = "UI/GuideMask";

    // Null for a shader the renderer does not know.
    static PixelShader Find(std::string_view shaderName);
};
} // namespace hk::engine
