#include "app/CompositeFormat.h"

#include <cmath>
#include <fmt/core.h>
#include <limits>
#include <optional>

// Numbers are written from their decimal digits: the exact expansion of the binary value for
// the specifiers with a precision (so that a tie is decided on the true value and rounds away
// from zero), the shortest round-trip digits otherwise. Both come from {fmt}, whose output is
// exact and locale-free; the layout (grouping, exponent form, percent) is done here.

namespace hk
{
namespace
{
// A non-negative value as 0.d1d2d3... x 10^scale; no digits for zero.
struct Digits
{
    std::string digits;
    int scale = 0;
};

// Reads the digits of {fmt}'s output for a non-negative finite value ("12.5", "1e-07", ...).
Digits FromText(std::string_view text)
{
    Digits d;
    int pointAt = -1;
    int exponent = 0;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '.')
            pointAt = count;
        else if (c == 'e')
        {
            exponent = std::stoi(std::string(text.substr(i + 1)));
            break;
        }
        else
        {
            d.digits += c;
            ++count;
        }
    }
    if (pointAt < 0)
        pointAt = count;
    d.scale = pointAt + exponent;
    const std::size_t first = d.digits.find_first_not_of('0');
    if (first == std::string::npos)
        return Digits{};
    d.scale -= static_cast<int>(first);
    d.digits.erase(0, first);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    return d;
}

// Keeps the first `count` digits, a tie rounding away from zero; a carry may add a digit.
void RoundTo(Digits& d, int count)
{
    if (count < 0)
    {
        d = Digits{};
        return;
    }
    if (static_cast<std::size_t>(count) >= d.digits.size())
        return;
    const bool up = d.digits[static_cast<std::size_t>(count)] >= '5';
    d.digits.resize(static_cast<std::size_t>(count));
    if (up)
    {
        int i = count - 1;
        for (; i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9'; --i)
            d.digits[static_cast<std::size_t>(i)] = '0';
        if (i >= 0)
            ++d.digits[static_cast<std::size_t>(i)];
        else
        {
            d.digits.insert(d.digits.begin(), '1');
            ++d.scale;
        }
    }
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
    if (d.digits.empty())
        d = Digits{};
}

// How many fraction digits the exact decimal expansion of the binary value has.
int ExactFractionDigits(double v)
{
    if (v == 0)
        return 0;
    int exponent = 0;
    // v = m * 2^(exponent - 53) with an integer m; trailing zero bits of m shorten the fraction.
    auto m = static_cast<std::uint64_t>(std::ldexp(std::frexp(v, &exponent), 53));
    exponent -= 53;
    while ((m & 1) == 0)
    {
        m >>= 1;
        ++exponent;
    }
    return std::max(0, -exponent);
}

// Every decimal digit of the binary value.
Digits ExactDigits(double v)
{
    return FromText(fmt::format("{:.{}f}", v, ExactFractionDigits(v)));
}

// The value rounded to `decimals` fraction digits, a tie away from zero. {fmt} rounds to the
// nearest correctly; only a true tie (the exact expansion ends one digit further, in a 5)
// needs the exact digits.
Digits FixedDigits(double v, int decimals)
{
    if (ExactFractionDigits(v) != decimals + 1)
        return FromText(fmt::format("{:.{}f}", v, decimals));
    Digits d = ExactDigits(v);
    RoundTo(d, d.scale + decimals);
    return d;
}

template <class F> Digits ShortestDigits(F v)
{
    return FromText(fmt::format("{}", v));
}

char DigitAt(const Digits& d, int position)
{
    return position >= 0 && static_cast<std::size_t>(position) < d.digits.size()
               ? d.digits[static_cast<std::size_t>(position)]
               : '0';
}

// The integer part with "," every three digits when `grouped`, then `decimals` fraction digits.
std::string Fixed(const Digits& d, int decimals, bool grouped)
{
    std::string out;
    const int whole = std::max(d.scale, 1);
    for (int i = 0; i < whole; ++i)
    {
        if (grouped && i > 0 && (whole - i) % 3 == 0)
            out += ',';
        out += DigitAt(d, i - (whole - d.scale));
    }
    if (decimals > 0)
    {
        out += '.';
        for (int i = 0; i < decimals; ++i)
            out += DigitAt(d, d.scale + i);
    }
    return out;
}

std::string Exponent(int value, char letter, int minDigits)
{
    std::string digits = std::to_string(std::abs(value));
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return std::string(1, letter) + (value < 0 ? '-' : '+') + digits;
}

// d1.d2d3... with `decimals` fraction digits (all of them when negative), then the exponent.
std::string Scientific(const Digits& d, int decimals, char letter, int minExponentDigits)
{
    const int shown = decimals < 0 ? static_cast<int>(d.digits.size()) - 1 : decimals;
    std::string out(1, DigitAt(d, 0));
    if (shown > 0)
    {
        out += '.';
        for (int i = 1; i <= shown; ++i)
            out += DigitAt(d, i);
    }
    return out + Exponent(d.digits.empty() ? 0 : d.scale - 1, letter, minExponentDigits);
}

// The general form: plain digits unless the exponent passes `limit` (or the value is below
// 0.0001), without trailing zeros.
std::string General(const Digits& d, int limit, char letter)
{
    if (!d.digits.empty() && (d.scale > limit || d.scale < -3))
        return Scientific(d, -1, letter, 2);
    return Fixed(d, std::max(0, static_cast<int>(d.digits.size()) - d.scale), false);
}

struct Spec
{
    char kind = 0; // upper case; 0 for none
    bool lower = false;
    std::optional<int> precision;
};

// Precisions beyond any use of a game's texts are refused, so that a text cannot ask for a
// number of gigabytes.
constexpr int MAX_PRECISION = 99;

// "N3" -> N with precision 3; none for the empty text; FormatError for a custom format.
Spec ParseSpec(std::string_view text)
{
    Spec spec;
    if (text.empty())
        return spec;
    const char c = text[0];
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter)
        throw FormatError("custom numeric format strings are not supported: '" + std::string(text) + "'");
    int precision = 0;
    for (char p : text.substr(1))
        if (p < '0' || p > '9')
            throw FormatError("custom numeric format strings are not supported: '" + std::string(text) + "'");
    for (char p : text.substr(1))
        if ((precision = precision * 10 + (p - '0')) > MAX_PRECISION)
            throw FormatError("the precision of '" + std::string(text) + "' is above " + std::to_string(MAX_PRECISION));
    spec.lower = c >= 'a';
    spec.kind = static_cast<char>(spec.lower ? c - 'a' + 'A' : c);
    if (text.size() > 1)
        spec.precision = precision;
    return spec;
}

std::string Sign(bool negative, std::string body)
{
    return negative ? "-" + body : body;
}

std::string FormatFloating(double v, bool isFloat, const Spec& spec, std::string_view text)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    const bool negative = std::signbit(v);
    const double a = std::fabs(v);
    const char e = spec.lower ? 'e' : 'E';
    switch (spec.kind)
    {
    case 0:
    case 'R':
    case 'G':
        if (spec.kind == 'G' && spec.precision && *spec.precision > 0)
        {
            Digits d = ExactDigits(a);
            RoundTo(d, *spec.precision);
            return Sign(negative, General(d, *spec.precision, e));
        }
        return Sign(negative,
                    General(isFloat ? ShortestDigits(static_cast<float>(a)) : ShortestDigits(a), isFloat ? 7 : 15, e));
    case 'F':
    case 'N':
    case 'P':
    {
        // A percentage moves the point two places on the decimal digits, which stays exact.
        const int shift = spec.kind == 'P' ? 2 : 0;
        const int decimals = spec.precision.value_or(2);
        Digits d = FixedDigits(a, decimals + shift);
        if (!d.digits.empty())
            d.scale += shift;
        std::string body = Fixed(d, decimals, spec.kind != 'F');
        return Sign(negative, spec.kind == 'P' ? body + " %" : body);
    }
    case 'E':
    {
        Digits d = ExactDigits(a);
        const int decimals = spec.precision.value_or(6);
        RoundTo(d, decimals + 1);
        return Sign(negative, Scientific(d, decimals, e, 3));
    }
    default:
        throw FormatError("the format '" + std::string(text) + "' does not apply to a floating-point number");
    }
}

std::string FormatInteger(const FormatArg::Integer& i, const Spec& spec, std::string_view text)
{
    const bool negative = i.isSigned && i.value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(i.value) : static_cast<std::uint64_t>(i.value);
    switch (spec.kind)
    {
    case 0:
    case 'G':
        if (!spec.precision || *spec.precision == 0 || std::to_string(magnitude).size() <= std::size_t(*spec.precision))
            return Sign(negative, std::to_string(magnitude));
        {
            Digits d = FromText(std::to_string(magnitude));
            RoundTo(d, *spec.precision);
            return Sign(negative, General(d, *spec.precision, spec.lower ? 'e' : 'E'));
        }
    case 'D':
    {
        std::string digits = std::to_string(magnitude);
        const int width = spec.precision.value_or(0);
        if (static_cast<int>(digits.size()) < width)
            digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
        return Sign(negative, digits);
    }
    case 'X':
    {
        std::uint64_t bits = static_cast<std::uint64_t>(i.value);
        if (i.bits < 64)
            bits &= (std::uint64_t{1} << i.bits) - 1;
        std::string digits = spec.lower ? fmt::format("{:x}", bits) : fmt::format("{:X}", bits);
        const int width = spec.precision.value_or(0);
        if (static_cast<int>(digits.size()) < width)
            digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
        return digits;
    }
    case 'F':
    case 'N':
    case 'P':
    case 'E':
    {
        // Exact: every integer of up to 64 bits has its decimal digits.
        Digits rounded = FromText(std::to_string(magnitude));
        if (spec.kind == 'E')
        {
            const int decimals = spec.precision.value_or(6);
            RoundTo(rounded, decimals + 1);
            return Sign(negative, Scientific(rounded, decimals, spec.lower ? 'e' : 'E', 3));
        }
        if (spec.kind == 'P' && !rounded.digits.empty())
            rounded.scale += 2;
        const int decimals = spec.precision.value_or(2);
        std::string fixed = Fixed(rounded, decimals, spec.kind != 'F');
        return Sign(negative, spec.kind == 'P' ? fixed + " %" : fixed);
    }
    default:
        throw FormatError("the format '" + std::string(text) + "' does not apply to an integer");
    }
}

std::string FormatOne(const FormatArg& arg, std::string_view text)
{
    const FormatArg::Value& v = arg.value();
    if (std::holds_alternative<std::monostate>(v))
        return {};
    if (const bool* b = std::get_if<bool>(&v))
        return *b ? "True" : "False";
    if (const std::string* s = std::get_if<std::string>(&v))
        return *s;
    const Spec spec = ParseSpec(text);
    if (const auto* i = std::get_if<FormatArg::Integer>(&v))
        return FormatInteger(*i, spec, text);
    if (const float* f = std::get_if<float>(&v))
        return FormatFloating(*f, true, spec, text);
    return FormatFloating(std::get<double>(v), false, spec, text);
}

[[noreturn]] void Malformed(std::string_view format)
{
    throw FormatError("Input string was not in a correct format: \"" + std::string(format) + "\"");
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
} // namespace

std::string FormatComposite(std::string_view format, std::span<const FormatArg> args)
{
    std::string out;
    out.reserve(format.size() + 16);
    const std::size_t n = format.size();
    std::size_t i = 0;
    auto skipSpaces = [&]
    {
        while (i < n && format[i] == ' ')
            ++i;
    };
    while (i < n)
    {
        const char c = format[i];
        if (c == '}')
        {
            if (i + 1 < n && format[i + 1] == '}')
            {
                out += '}';
                i += 2;
                continue;
            }
            Malformed(format);
        }
        if (c != '{')
        {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < n && format[i + 1] == '{')
        {
            out += '{';
            i += 2;
            continue;
        }
        ++i;
        if (i >= n || !IsDigit(format[i]))
            Malformed(format);
        std::size_t index = 0;
        for (; i < n && IsDigit(format[i]); ++i)
        {
            index = index * 10 + static_cast<std::size_t>(format[i] - '0');
            if (index >= 1000000)
                Malformed(format);
        }
        skipSpaces();
        int width = 0;
        bool left = false;
        if (i < n && format[i] == ',')
        {
            ++i;
            skipSpaces();
            if (i < n && format[i] == '-')
            {
                left = true;
                ++i;
            }
            if (i >= n || !IsDigit(format[i]))
                Malformed(format);
            for (; i < n && IsDigit(format[i]); ++i)
            {
                width = width * 10 + (format[i] - '0');
                if (width >= 1000000)
                    Malformed(format);
            }
            skipSpaces();
        }
        std::string_view spec;
        if (i < n && format[i] == ':')
        {
            const std::size_t start = ++i;
            while (i < n && format[i] != '}')
            {
                if (format[i] == '{')
                    Malformed(format);
                ++i;
            }
            spec = format.substr(start, i - start);
        }
        if (i >= n || format[i] != '}')
            Malformed(format);
        ++i;
        if (index >= args.size())
            throw FormatError("Index (zero based) must be greater than or equal to zero and less than the size of the "
                              "argument list: {" +
                              std::to_string(index) + "} with " + std::to_string(args.size()) + " argument(s)");
        std::string text = FormatOne(args[index], spec);
        const std::size_t pad = text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0;
        if (!left)
            out.append(pad, ' ');
        out += text;
        if (left)
            out.append(pad, ' ');
    }
    return out;
}
} // namespace hk
