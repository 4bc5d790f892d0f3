#include "path/SamePosition.h"
#include "path/TwoDecimals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace hk
{
namespace
{
using engine::Vector2;
using test::Text;
using test::TwoDecimals;

TEST(SamePositionTest, TheReferenceTextReadsAsExpected)
{
    EXPECT_EQ(TwoDecimals(1.0f), "1.00");
    EXPECT_EQ(TwoDecimals(0.125f), "0.13") << "an exact half rounds away from zero";
    EXPECT_EQ(TwoDecimals(-0.125f), "-0.13");
    EXPECT_EQ(TwoDecimals(1.005f), "1.00") << "1.005f is a little below 1.005";
    EXPECT_EQ(TwoDecimals(-0.004f), "0.00");
    EXPECT_EQ(TwoDecimals(9.999f), "10.00");
    EXPECT_EQ(Text({2.5f, -3.0f}), "(2.50, -3.00)");
}

TEST(SamePositionTest, TheNumericRuleAgreesWithTheTextRule)
{
    std::mt19937 rng(20270103);
    std::vector<float> values;
    // Around every rounding boundary of a few ranges: k/100 + 0.005, a few steps either way.
    for (int k = -300; k <= 300; ++k)
    {
        for (const double base : {0.0, 1000.0, -65536.0})
        {
            const float edge = static_cast<float>(base + k / 100.0 + 0.005);
            float below = edge;
            float above = edge;
            for (int step = 0; step < 3; ++step)
            {
                below = std::nextafter(below, -INFINITY);
                above = std::nextafter(above, INFINITY);
                values.insert(values.end(), {below, edge, above});
            }
        }
    }
    // Halves that a float holds exactly, whole numbers, signed zeros, huge and tiny values.
    for (int k = -64; k <= 64; ++k)
        values.insert(values.end(), {k + 0.125f, k + 0.375f, k + 0.625f, k + 0.875f, static_cast<float>(k)});
    values.insert(values.end(), {0.0f, -0.0f, 1e-30f, -1e-30f, 3e38f, -3e38f, 16777216.0f, 16777217.0f, 1e7f + 0.5f,
                                 INFINITY, -INFINITY, NAN});
    std::uniform_real_distribution<float> wide(-300.0f, 300.0f);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int i = 0; i < 20000; ++i)
        values.push_back(wide(rng));
    for (int i = 0; i < 5000; ++i)
    {
        const std::uint32_t b = bits(rng);
        float f = 0.0f;
        std::memcpy(&f, &b, sizeof f);
        values.push_back(f);
    }

    // Pairs that share the text and pairs that barely do not: each value against its
    // neighbours in value, against a value nudged by a few ulps, and against random others.
    std::sort(values.begin(), values.end(), [](float a, float b) { return a < b; });
    std::uniform_int_distribution<std::size_t> pick(0, values.size() - 1);
    int same = 0;
    int different = 0;
    const auto check = [&](float a, float b)
    {
        const Vector2 p{a, 0.5f};
        const Vector2 q{b, 0.5f};
        const Vector2 r{0.5f, a};
        const Vector2 s{0.5f, b};
        const bool text = Text(p) == Text(q);
        ASSERT_EQ(SamePosition(p, q), text) << Text(p) << " vs " << Text(q) << " (" << a << ", " << b << ")";
        ASSERT_EQ(SamePosition(r, s), Text(r) == Text(s)) << a << ", " << b;
        ++(text ? same : different);
    };
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        const float v = values[i];
        if (i + 1 < values.size())
            check(v, values[i + 1]);
        check(v, std::nextafter(v, INFINITY));
        check(v, std::nextafter(v, -INFINITY));
        check(v, std::nextafter(std::nextafter(v, INFINITY), INFINITY));
        check(v, values[pick(rng)]);
    }
    // Both answers were met many times.
    EXPECT_GT(same, 10000);
    EXPECT_GT(different, 10000);
}
} // namespace
} // namespace hk
