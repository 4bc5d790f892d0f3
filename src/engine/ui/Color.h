#pragma once
// Colours: Color with float channels (widgets' tints, 0..1), Color32 with byte channels (texture
// pixels, RGBA).

#include <cstdint>

namespace hk::engine
{
struct Color
{
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
    float a = 1.0f;

    friend bool operator==(const Color& x, const Color& y) = default;
    static Color white() { return {1.0f, 1.0f, 1.0f, 1.0f}; }
    static Color black() { return {0.0f, 0.0f, 0.0f, 1.0f}; }
    static Color clear() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
};

struct Color32
{
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend bool operator==(const Color32& x, const Color32& y) = default;
};
} // namespace hk::engine
