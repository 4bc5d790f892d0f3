#include "res/NumberText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace hk
{
namespace
{
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// White space as the decimal forms allow it around a number.
bool IsNumberSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// White space as XML defines it.
bool IsXmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trim(std::string_view text, bool (*isSpace)(char))
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// `text` is already trimmed. One pass: the digits accumulate into 64 bits, then the sign and
// T's range are applied.
template <class T> NumberError ParseIntegerDigits(std::string_view text, T& out, NumberError malformed)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return malformed;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : text)
    {
        if (!IsDigit(c))
            return malformed;
        overflow = overflow || __builtin_mul_overflow(magnitude, 10u, &magnitude) ||
                   __builtin_add_overflow(magnitude, static_cast<std::uint64_t>(c - '0'), &magnitude);
    }
    using Limits = std::numeric_limits<T>;
    // The largest magnitude of each sign: for a negative value of a signed type, one more than max.
    const std::uint64_t limit = negative ? (std::is_signed_v<T> ? static_cast<std::uint64_t>(Limits::max()) + 1 : 0)
                                         : static_cast<std::uint64_t>(Limits::max());
    if (overflow || magnitude > limit)
        return NumberError::OutOfRange;
    if (negative)
        out = magnitude == 0 ? T(0) : static_cast<T>(-static_cast<std::int64_t>(magnitude - 1) - 1);
    else
        out = static_cast<T>(magnitude);
    return NumberError::None;
}

// A checked decimal number: its text for from_chars, its leading digits as an integer for the
// exact short path, and the power of ten of its first significant digit (to tell an overflow
// from an underflow).
struct ScannedNumber
{
    std::string_view text; // without a leading "+"
    bool groups = false;
    bool negative = false;
    std::uint64_t mantissa = 0;
    bool truncated = false; // more significant digits than the mantissa holds
    long exponent10 = 0;    // value = mantissa * 10^exponent10 unless truncated
    long magnitude = 0;
};

// `text` is already trimmed. Group separators, when allowed, follow at least one digit of the
// integer part.
bool ScanDecimal(std::string_view text, bool allowGroups, ScannedNumber& out)
{
    constexpr int MAX_DIGITS = 19; // decimal digits that always fit 64 bits
    std::size_t i = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        out.negative = text[0] == '-';
        if (out.negative)
            i = 1;
        else
            text.remove_prefix(1);
    }
    int digits = 0;           // significant digits taken into the mantissa
    long integerDigits = 0;   // significant digits before the point
    long leadingFraction = 0; // zeros after the point before the first significant digit
    bool anyDigit = false;
    auto take = [&](char c, bool fraction)
    {
        anyDigit = true;
        if (digits == 0 && c == '0')
        {
            if (fraction)
            {
                ++leadingFraction;
                --out.exponent10;
            }
            return;
        }
        if (!fraction)
            ++integerDigits;
        if (digits < MAX_DIGITS)
        {
            out.mantissa = out.mantissa * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            if (fraction)
                --out.exponent10;
        }
        else
        {
            out.truncated = true;
            if (!fraction)
                ++out.exponent10;
        }
    };
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        if (IsDigit(c))
            take(c, false);
        else if (c == ',' && allowGroups && anyDigit)
            out.groups = true;
        else
            break;
    }
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && IsDigit(text[i]); ++i)
            take(text[i], true);
    if (!anyDigit)
        return false;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i == text.size() || !IsDigit(text[i]))
            return false;
        for (; i < text.size() && IsDigit(text[i]); ++i)
            // Saturates far beyond any float's range; the digits still go to from_chars.
            if (exponent < 100'000'000)
                exponent = exponent * 10 + (text[i] - '0');
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != text.size())
        return false;
    out.text = text;
    out.exponent10 += exponent;
    out.magnitude = integerDigits > 0 ? integerDigits - 1 + exponent : exponent - leadingFraction - 1;
    return true;
}

template <class T>
constexpr T POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A short mantissa and a small power of ten are both exact in T, so one multiplication or
// division rounds correctly (the classic fast path); everything else goes to from_chars.
template <class T> bool ConvertShort(const ScannedNumber& scanned, T& out)
{
    constexpr std::uint64_t MAX_EXACT = std::uint64_t(1) << std::numeric_limits<T>::digits;
    constexpr long MAX_POWER = std::is_same_v<T, float> ? 10 : 22;
    if (scanned.truncated || scanned.mantissa > MAX_EXACT || scanned.exponent10 < -MAX_POWER ||
        scanned.exponent10 > MAX_POWER)
        return false;
    const T mantissa = static_cast<T>(scanned.mantissa);
    const T value = scanned.exponent10 < 0 ? mantissa / POWERS_OF_TEN<T>[-scanned.exponent10]
                                           : mantissa * POWERS_OF_TEN<T>[scanned.exponent10];
    out = scanned.negative ? -value : value;
    return true;
}

template <class T> NumberError ConvertScanned(const ScannedNumber& scanned, T& out, bool overflowToInfinity)
{
    if (ConvertShort(scanned, out))
        return NumberError::None;
    std::string withoutGroups;
    std::string_view text = scanned.text;
    if (scanned.groups)
    {
        for (char c : text)
            if (c != ',')
                withoutGroups.push_back(c);
        text = withoutGroups;
    }
    const char* first = text.data();
    const char* last = first + text.size();
    T value{};
    auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range)
    {
        const T sign = scanned.negative ? T(-1) : T(1);
        if (scanned.magnitude < 0)
        {
            out = sign * T(0);
            return NumberError::None;
        }
        if (!overflowToInfinity)
            return NumberError::OutOfRange;
        out = sign * std::numeric_limits<T>::infinity();
        return NumberError::None;
    }
    if (ec != std::errc() || end != last)
        return NumberError::NotNumber;
    out = value;
    return NumberError::None;
}
} // namespace

template <class T> NumberError ParseDecimalInteger(std::string_view text, T& out)
{
    return ParseIntegerDigits(Trim(text, IsNumberSpace), out, NumberError::NotInteger);
}

template <class T> NumberError ParseDecimalNumber(std::string_view text, T& out)
{
    ScannedNumber scanned;
    if (!ScanDecimal(Trim(text, IsNumberSpace), true, scanned))
        return NumberError::NotNumber;
    return ConvertScanned(scanned, out, false);
}

NumberError ParseSchemaInt32(std::string_view text, std::int32_t& out)
{
    return ParseIntegerDigits(Trim(text, IsXmlSpace), out, NumberError::NotInteger);
}

NumberError ParseSchemaFloat(std::string_view text, float& out)
{
    text = Trim(text, IsXmlSpace);
    if (text == "INF" || text == "+INF")
        out = std::numeric_limits<float>::infinity();
    else if (text == "-INF")
        out = -std::numeric_limits<float>::infinity();
    else if (text == "NaN")
        out = std::numeric_limits<float>::quiet_NaN();
    else
    {
        ScannedNumber scanned;
        if (!ScanDecimal(text, false, scanned))
            return NumberError::NotNumber;
        return ConvertScanned(scanned, out, true);
    }
    return NumberError::None;
}

std::string NumberErrorText(NumberError error, std::string_view typeName)
{
    switch (error)
    {
    case NumberError::None:
        break;
    case NumberError::NotInteger:
        return "the text is not a decimal integer";
    case NumberError::NotNumber:
        return "the text is not a decimal number";
    case NumberError::OutOfRange:
        return "the value is outside the range of " + std::string(typeName);
    }
    return {};
}

template NumberError ParseDecimalInteger(std::string_view, std::int64_t&);
template NumberError ParseDecimalInteger(std::string_view, std::uint64_t&);
template NumberError ParseDecimalInteger(std::string_view, std::int32_t&);
template NumberError ParseDecimalInteger(std::string_view, std::uint32_t&);
template NumberError ParseDecimalInteger(std::string_view, std::int16_t&);
template NumberError ParseDecimalInteger(std::string_view, std::uint16_t&);
template NumberError ParseDecimalInteger(std::string_view, std::uint8_t&);
template NumberError ParseDecimalInteger(std::string_view, std::int8_t&);
template NumberError ParseDecimalNumber(std::string_view, float&);
template NumberError ParseDecimalNumber(std::string_view, double&);
} // namespace hk
