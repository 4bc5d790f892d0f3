#pragma once
// The position text that grid cells are told apart by, written out the slow way, for tests
// that check the numeric rule against it.

#include "engine/core/Math.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace hk::test
{
// The reference rule: each coordinate in fixed point with two decimals, its exact value
// rounded half away from zero, "-" only before a value that is not zero, then the two joined
// as "(x, y)". Built from the exact decimal expansion, independently of the numeric rule.
inline std::string TwoDecimals(float v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    char exact[400];
    std::snprintf(exact, sizeof exact, "%.200f", std::fabs(static_cast<double>(v)));
    std::string s(exact);
    const std::size_t point = s.find('.');
    std::string digits = s.substr(0, point) + s.substr(point + 1, 2);
    if (s[point + 3] >= '5')
    {
        int i = static_cast<int>(digits.size()) - 1;
        for (; i >= 0 && digits[static_cast<std::size_t>(i)] == '9'; --i)
            digits[static_cast<std::size_t>(i)] = '0';
        if (i < 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[static_cast<std::size_t>(i)];
    }
    std::string text = digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    return (v < 0 && !zero ? "-" : "") + text;
}

inline std::string Text(engine::Vector2 p)
{
    return "(" + TwoDecimals(p.x) + ", " + TwoDecimals(p.y) + ")";
}
} // namespace hk::test
