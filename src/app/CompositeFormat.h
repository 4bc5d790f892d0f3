#pragma once
// Composite formats, as localised texts and statistics lines are written: "{index}",
// "{index,alignment}" and "{index:formatString}" name arguments by position, "{{" and "}}" are
// literal braces. Numbers take the standard specifiers C-style game data uses: D (integers,
// minimum digits), E (scientific), F (fixed), G (general), N (fixed with "," group
// separators), P (percent), R (round trip) and X (hexadecimal, integers), each with an optional
// precision ("N3"). Without a specifier a floating-point value is written in its shortest
// round-trip form. Separators are the invariant ones ("," and "."); a tie rounds away from
// zero. Other (custom) numeric format strings are refused.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace hk
{
// One argument: nothing (written as the empty text), a boolean ("True" / "False"), an
// integer of any width, a 32- or 64-bit float, or a text.
class FormatArg
{
public:
    FormatArg() = default;
    FormatArg(std::nullptr_t) {}
    FormatArg(bool b) : m_value(b) {}
    template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>) FormatArg(I i)
        : m_value(Integer{static_cast<std::int64_t>(i), std::is_signed_v<I>, static_cast<int>(sizeof(I) * 8)})
    {
    }
    FormatArg(float f) : m_value(f) {}
    FormatArg(double d) : m_value(d) {}
    FormatArg(std::string s) : m_value(std::move(s)) {}
    FormatArg(std::string_view s) : m_value(std::string(s)) {}
    FormatArg(const char* s) : m_value(std::string(s)) {}

    // An integer with the width of its native type (hexadecimal writes negative values in it).
    struct Integer
    {
        std::int64_t value;
        bool isSigned;
        int bits;
        friend bool operator==(const Integer&, const Integer&) = default;
    };
    using Value = std::variant<std::monostate, bool, Integer, float, double, std::string>;

    const Value& value() const { return m_value; }
    friend bool operator==(const FormatArg&, const FormatArg&) = default;

private:
    Value m_value;
};

// A malformed format, an argument index beyond the list, or a specifier the argument's type
// does not take.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// `format` with its items replaced by the arguments; throws FormatError.
std::string FormatComposite(std::string_view format, std::span<const FormatArg> args);
} // namespace hk
