#pragma once
// When two grid positions are the same.
//
// Positions are the same when each coordinate, written in fixed point with two decimals,
// reads the same. That text shows the coordinate's exact value rounded half away from zero
// to hundredths, and a value that rounds to zero shows no sign. So the rounded hundredths,
// compared as numbers, give the same answers without formatting any text: a float times 100
// is exact in a double (24 + 7 significant bits), and rounding an exact double is exact.

#include "engine/core/Math.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace hk
{
// The coordinate in hundredths, rounded half away from zero; never -0.
inline double Hundredths(float v)
{
    const double r = std::round(static_cast<double>(v) * 100.0);
    return r == 0.0 ? 0.0 : r;
}

// A position as the two-decimal rule sees it. NaN reads as one text, so it equals itself.
struct PositionKey
{
    double x = 0.0;
    double y = 0.0;

    explicit PositionKey(engine::Vector2 p) : x(Hundredths(p.x)), y(Hundredths(p.y)) {}

    friend bool operator==(const PositionKey& a, const PositionKey& b) { return Same(a.x, b.x) && Same(a.y, b.y); }

private:
    static bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
};

inline bool SamePosition(engine::Vector2 a, engine::Vector2 b)
{
    return PositionKey(a) == PositionKey(b);
}

struct PositionKeyHash
{
    std::size_t operator()(const PositionKey& k) const noexcept
    {
        return Bits(k.x) * 0x9E3779B97F4A7C15ull ^ Bits(k.y);
    }

private:
    static std::size_t Bits(double d) noexcept
    {
        if (std::isnan(d))
            return 0x7FF8000000000000ull;
        unsigned long long u = 0;
        std::memcpy(&u, &d, sizeof u);
        return static_cast<std::size_t>(u);
    }
};
} // namespace hk
