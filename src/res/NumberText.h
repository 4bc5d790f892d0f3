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

#include <cstdint>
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
