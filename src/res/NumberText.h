#pragma once
// The number forms that configuration text is read in, locale-independent and without
// allocation for short texts:
//   decimal integer   optional white space, an optional "+" or "-", the digits 0-9, optional
//                     white space; no decimal point, group separator or hexadecimal form;
//   decimal number    the same with a decimal point ".", an exponent (e or E, optional sign,
//                     digits) and "," group separators among the digits before the point;
//   XML Schema int    white space (space, tab, CR, LF) around an optional sign and digits;
//   XML Schema float  the same around a decimal number without group separators, or INF, +INF,
//                     -INF, NaN.
// A well-formed number outside the target type's range is reported as such; for the decimal
// forms it is an error, for the XML Schema float it becomes an infinity, as that form defines.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

namespace hk
{
enum class NumberError
{
    None,
    NotInteger,
    NotNumber,
    OutOfRange,
};

// T: any of the 8-, 16-, 32- and 64-bit signed and unsigned integers.
template <class T> NumberError ParseDecimalInteger(std::string_view text, T& out);
// T: float or double. A magnitude too small for T reads as zero.
template <class T> NumberError ParseDecimalNumber(std::string_view text, T& out);

// Quick forms of the two above for a NUL-terminated text, inline: true, with the value, for a
// text of plain digits (no sign, no white space) that fits T; false for any other text, which
// ParseDecimalInteger decides.
template <class T> bool ReadPlainDigits(const char* text, T& out)
{
    constexpr std::ptrdiff_t MAX_DIGITS = std::numeric_limits<std::uint64_t>::digits10;
    const char* p = text;
    // Wraps around for more digits than 64 bits hold: such a text is refused below.
    std::uint64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    const std::ptrdiff_t digits = p - text;
    if (digits == 0 || digits > MAX_DIGITS || *p != '\0' ||
        value > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return false;
    out = static_cast<T>(value);
    return true;
}

// True, with the value, for a text "digits" or "digits.digits" (no sign, exponent or white
// space) whose digits T holds exactly, with a power of ten that T holds exactly, so that one
// division rounds correctly; false for any other text, which ParseDecimalNumber decides.
template <class T> bool ReadPlainDecimal(const char* text, T& out)
{
    constexpr std::uint64_t MAX_MANTISSA = std::uint64_t{1} << std::numeric_limits<T>::digits;
    constexpr std::ptrdiff_t MAX_FRACTION = std::is_same_v<T, float> ? 10 : 22;
    constexpr std::ptrdiff_t MAX_DIGITS = std::numeric_limits<std::uint64_t>::digits10;
    static constexpr T POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = text;
    // Wraps around for more digits than 64 bits hold: such a text is refused below.
    std::uint64_t mantissa = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
    const std::ptrdiff_t whole = p - text;
    std::ptrdiff_t fraction = 0;
    if (*p == '.')
    {
        const char* const start = ++p;
        for (; *p >= '0' && *p <= '9'; ++p)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        fraction = p - start;
        if (fraction == 0)
            return false;
    }
    if (*p != '\0' || whole == 0 || whole + fraction > MAX_DIGITS || fraction > MAX_FRACTION || mantissa > MAX_MANTISSA)
        return false;
    out = static_cast<T>(mantissa) / POWERS[fraction];
    return true;
}

NumberError ParseSchemaInt32(std::string_view text, std::int32_t& out);
NumberError ParseSchemaFloat(std::string_view text, float& out);

// How the error reads in messages; `typeName` names the target ("a 32-bit signed integer").
std::string NumberErrorText(NumberError error, std::string_view typeName);
// "a 32-bit signed integer", "a 64-bit float" ...
template <class T> constexpr const char* NumberTypeName()
{
    if constexpr (std::is_same_v<T, float>)
        return "a 32-bit float";
    else if constexpr (std::is_same_v<T, double>)
        return "a 64-bit float";
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "a 64-bit signed integer";
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return "a 64-bit unsigned integer";
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return "a 32-bit signed integer";
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return "a 32-bit unsigned integer";
    else if constexpr (std::is_same_v<T, std::int16_t>)
        return "a 16-bit signed integer";
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return "a 16-bit unsigned integer";
    else if constexpr (std::is_same_v<T, std::int8_t>)
        return "an 8-bit signed integer";
    else
    {
        static_assert(std::is_same_v<T, std::uint8_t>, "not a number type of the configuration tables");
        return "an 8-bit unsigned integer";
    }
}
} // namespace hk
