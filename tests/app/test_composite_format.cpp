/*
 * Runs rows of format strings and arguments through FormatComposite and compares the exact text,
 * or expects a FormatError. Each table row goes through the small Format helper, and a failing row
 * prints its format string, so one table can hold many cases and still show which one broke. No
 * state passes between the tests, so their order does not matter.
 */
#include "app/CompositeFormat.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace hk
{
namespace
{
struct Case
{
    const char* format;
    // Each argument keeps the type it is written with, and the result depends on it: 0.1f gives
    // "0.1" because it is handled as a float, while the same value widened to double would need
    // many more digits.
    std::vector<FormatArg> args;
    std::string expected; // unused where the format must fail
};

std::string Format(const Case& c)
{
    return FormatComposite(c.format, c.args);
}

TEST(CompositeFormatTest, ItemsBracesAndAlignment)
{
    // A positive width pads on the left and a negative one on the right, so 42 in width 5 gets
    // three leading spaces; a width smaller than the text, as for "long", cuts nothing. In
    // "{{{0}}}" the outer pairs are escaped braces around an ordinary item. A null argument gives
    // empty text.
    const Case cases[] = {
        {"plain text", {}, "plain text"},
        {"{0} and {1}, {0} again", {"a", 7}, "a and 7, a again"},
        {"{1}{0}", {"x", "y"}, "yx"},
        {"{{{0}}} {{literal}}", {7}, "{7} {literal}"},
        {"[{0,5}|{1,-5}|{2,2}]", {42, "ab", "long"}, "[   42|ab   |long]"},
        {"{0 , 4}", {1}, "   1"},
        {"{0}|{1}|{2}", {true, false, nullptr}, "True|False|"},
        {"{0:N2}", {"text ignores specifiers"}, "text ignores specifiers"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c), c.expected) << c.format;
}

TEST(CompositeFormatTest, FloatingPointDefaultIsTheShortestRoundTripForm)
{
    // The switch to exponent form depends on the type: a double stays plain at 1e14 and changes at
    // 1e15, a float stays plain at 1e6 and changes at 1e7. Small values change below 0.0001, so
    // 0.00001 becomes 1E-05.
    const Case cases[] = {
        {"{0}", {1.5}, "1.5"},
        {"{0}", {3.0}, "3"},
        {"{0}", {-0.25}, "-0.25"},
        {"{0}", {0.1}, "0.1"},
        {"{0}", {1e14}, "100000000000000"},
        {"{0}", {1e15}, "1E+15"},
        {"{0}", {1.2345678901234568e17}, "1.2345678901234568E+17"},
        {"{0}", {0.0001}, "0.0001"},
        {"{0}", {0.00001}, "1E-05"},
        {"{0}", {0.1f}, "0.1"},
        {"{0}", {0.029296875f}, "0.029296875"},
        {"{0}", {1e6f}, "1000000"},
        {"{0}", {1e7f}, "1E+07"},
        {"{0:R}", {2.0 / 3.0}, "0.6666666666666666"},
        {"{0}", {0.0}, "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c), c.expected) << c.format;
}

TEST(CompositeFormatTest, StandardNumericSpecifiers)
{
    // Exact halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. X shows a negative
    // number in the width of its own type: eight digits for the 32-bit -1, four for the 16-bit -2.
    // The precision of D counts digits without the sign, hence -007. G turns to exponent form once
    // the number has more integer digits than the precision.
    const Case cases[] = {
        // Statistics lines: kilobytes with three decimals, megabytes with six.
        {"{0:N3}KB/{1:N6}M", {30 * 0.0009765625f, 30.0f / 1024 / 1024}, "0.029KB/0.000029M"},
        {"{0:N2}", {1234567.891}, "1,234,567.89"},
        {"{0:N0}", {1234.5}, "1,235"},
        {"{0:N}", {-1234}, "-1,234.00"},
        {"{0:N1}", {999.96}, "1,000.0"},
        {"{0:F0}", {2.5}, "3"},
        {"{0:F0}", {-2.5}, "-3"},
        {"{0:F2}", {0.125}, "0.13"},
        {"{0:F2}", {1.005}, "1.00"}, // the binary value lies just below 1.005
        {"{0:F3}", {42}, "42.000"},
        {"{0:f1}", {0.04}, "0.0"},
        {"{0:D5}", {42}, "00042"},
        {"{0:D}", {std::int64_t{-42}}, "-42"},
        {"{0:D3}", {-7}, "-007"},
        {"{0:X}", {255}, "FF"},
        {"{0:x4}", {255}, "00ff"},
        {"{0:X}", {std::int32_t{-1}}, "FFFFFFFF"},
        {"{0:X}", {std::int16_t{-2}}, "FFFE"},
        {"{0:E2}", {12345.678}, "1.23E+004"},
        {"{0:e}", {0.5}, "5.000000e-001"},
        {"{0:E1}", {0.0}, "0.0E+000"},
        {"{0:P1}", {0.1234}, "12.3 %"},
        {"{0:P0}", {1}, "100 %"},
        {"{0:G3}", {1234.5}, "1.23E+03"},
        {"{0:G3}", {0.5}, "0.5"},
        {"{0:G2}", {1234}, "1.2E+03"},
        {"{0:G}", {1234}, "1234"},
        {"{0:N2}", {std::uint64_t{18446744073709551615ull}}, "18,446,744,073,709,551,615.00"},
        {"{0:F99}", {0.5}, "0.5" + std::string(98, '0')},
        {"{0:N007}", {1}, "1.0000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c), c.expected) << c.format;
}

TEST(CompositeFormatTest, MalformedFormatsAndMismatchedArgumentsAreFormatErrors)
{
    // The expected text stays empty because only the exception is checked. D and X refuse a
    // floating-point argument even when it is whole, such as 2.0. The precision limit lies between
    // 99, accepted in the table above, and 100.
    const Case cases[] = {
        {"{1}", {"only one"}, ""},
        {"{0}", {}, ""},
        {"{0", {1}, ""},
        {"{", {}, ""},
        {"}", {}, ""},
        {"a } b", {}, ""},
        {"{x}", {1}, ""},
        {"{-1}", {1}, ""},
        {"{0,}", {1}, ""},
        {"{0:N{1}}", {1, 2}, ""},
        {"{0:0.00}", {1.5}, ""}, // custom numeric formats are not supported
        {"{0:D}", {1.5}, ""},
        {"{0:X}", {2.0}, ""},
        {"{0:Q}", {2}, ""},
        {"{0:N100}", {2}, ""},         // no text asks for a hundred digits
        {"{0:F999999999}", {2.5}, ""}, // nor for a gigabyte
        {"{0,1000000}", {1}, ""},
    };
    for (const Case& c : cases)
        EXPECT_THROW(Format(c), FormatError) << c.format;
}

TEST(CompositeFormatTest, NonFiniteNumbers)
{
    // The N2 on the middle item must add neither decimals nor group separators to an infinite
    // value.
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(FormatComposite("{0} {1:N2} {2}", std::vector<FormatArg>{inf, -inf, std::nan("")}),
              "Infinity -Infinity NaN");
}
} // namespace
} // namespace hk
