/*
 * Checks how ObjectParser fills the fields of an object from the attributes of an XML element. A
 * static Type table maps attribute names to member pointers; Parse goes through the element's
 * attributes, converts each text for the field of the same name, and answers OK or FormatError,
 * with the details left in lastError. Most tests build an Element in memory, parse it into a row
 * whose fields have known start values, and then tell converted fields from untouched ones. The
 * last tests call the conversions directly, without an element.
 */
#include "res/ObjectParser.h"

#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace hk
{
namespace
{
using Result = ObjectParser::Result;

enum class Colour : std::int32_t
{
    Red = 0,
    Green = 1,
    Blue = 2,
};

const ObjectParser::EnumInfo& ColourMembers()
{
    // A function-local static is built once, on first use, and lives until the program ends, so
    // the returned reference stays valid for the Type table that uses it.
    static const auto members =
        ObjectParser::EnumInfo::Of<Colour>({{"Red", Colour::Red}, {"Green", Colour::Green}, {"Blue", Colour::Blue}});
    return members;
}

// Every kind of field, each starting away from 0 so that a conversion to 0 shows.
struct AllTypes
{
    std::int64_t i64 = 7;
    std::uint64_t u64 = 7;
    std::int32_t i32 = 7;
    std::uint32_t u32 = 7;
    std::int16_t i16 = 7;
    std::uint16_t u16 = 7;
    std::uint8_t u8 = 7;
    std::int8_t i8 = 7;
    float f32 = 7.0f;
    double f64 = 7.0;
    std::string text = "seven";
    Colour colour = Colour::Red;
    bool flag = false;
    // Has no conversion from text: an attribute named "list" is accepted and leaves the single 7
    // in place.
    std::vector<int> list{7};

    static const ObjectParser::Type& Type()
    {
        // The string is what an attribute name must equal. An enum field also needs its member
        // list, because names such as "Blue" cannot be had from the C++ type.
        static const auto type = ObjectParser::Type::Of<AllTypes>({
            {"i64", &AllTypes::i64},
            {"u64", &AllTypes::u64},
            {"i32", &AllTypes::i32},
            {"u32", &AllTypes::u32},
            {"i16", &AllTypes::i16},
            {"u16", &AllTypes::u16},
            {"u8", &AllTypes::u8},
            {"i8", &AllTypes::i8},
            {"f32", &AllTypes::f32},
            {"f64", &AllTypes::f64},
            {"text", &AllTypes::text},
            {"colour", &AllTypes::colour, ColourMembers()},
            {"flag", &AllTypes::flag},
            {"list", &AllTypes::list},
        });
        return type;
    }
};

// The virtual destructor makes the class polymorphic, so a Derived can be recognised through a
// Base reference. The test of inherited fields depends on that.
struct Base
{
    virtual ~Base() = default;
    std::int32_t level = 0;
};

struct Derived : Base
{
    std::string title;

    static const ObjectParser::Type& Type()
    {
        // The member pointer &Base::level is listed beside Derived's own field, so one table
        // covers both classes.
        static const auto type = ObjectParser::Type::Of<Derived>({
            {"level", &Base::level},
            {"title", &Derived::title},
        });
        return type;
    }
};

// An element with the attributes in order, their texts kept exactly.
class Element
{
public:
    // Builds the attributes directly instead of parsing XML source. Parsing would turn tabs and
    // line breaks in a value into spaces by default, and could not produce an empty name or one
    // ending in a space, all of which the tests use.
    Element(std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        m_node = m_doc.append_child("item");
        for (const auto& [name, text] : attributes)
            m_node.append_attribute(name).set_value(text);
    }
    const pugi::xml_node& node() const { return m_node; }

private:
    pugi::xml_document m_doc;
    // A handle into m_doc, valid only as long as the document lives, so the Element must outlive
    // any use of node().
    pugi::xml_node m_node;
};

// The caller supplies the row, so it can inspect what the parse changed and what it left alone.
// The Element is needed only until Parse returns.
Result ParseOne(AllTypes& row, const char* attribute, const char* text)
{
    Element element{{attribute, text}};
    return ObjectParser::Parse(element.node(), row, AllTypes::Type());
}

// One attribute text with its expected outcome. The check in holds is null for texts that must
// fail, where only the result code is compared.
struct ConversionCase
{
    const char* attribute;
    const char* text;
    bool converts;
    std::function<bool(const AllTypes&)> holds;
};

// For integers, spaces around the number and a leading plus are accepted, but fractions,
// separators, hex and inner spaces are not. An empty text gives 0, while one of only spaces is an
// error. Ranges are tested at their edges: a u32 takes 4294967295 and refuses 4294967296, and
// takes "-0" but not "-1".
TEST(ObjectParserTest, ConvertsEachFieldTypeByTheTableRules)
{
    // For floating-point fields, commas may group digits before the point, so "1,000.25" gives
    // 1000.25, but ",5" and "1.2,5" fail. A value too small for the type becomes 0, as "1e-50"
    // does for a float, while one too large, such as "1e39", is an error. "NaN" and "Infinity" are
    // refused.
    const ConversionCase cases[] = {
        {"i32", "", true, [](const AllTypes& r) { return r.i32 == 0; }},
        {"i32", "  12  ", true, [](const AllTypes& r) { return r.i32 == 12; }},
        {"i32", "\t+12\n", true, [](const AllTypes& r) { return r.i32 == 12; }},
        {"i32", "-2147483648", true, [](const AllTypes& r) { return r.i32 == INT32_MIN; }},
        {"i32", "2147483647", true, [](const AllTypes& r) { return r.i32 == INT32_MAX; }},
        {"i32", "12.5", false, nullptr},
        {"i32", "1,000", false, nullptr},
        {"i32", "0x10", false, nullptr},
        {"i32", "   ", false, nullptr},
        {"i32", "+", false, nullptr},
        {"i32", "1 2", false, nullptr},
        {"i32", "2147483648", false, nullptr},
        {"u32", "4294967295", true, [](const AllTypes& r) { return r.u32 == UINT32_MAX; }},
        {"u32", "-0", true, [](const AllTypes& r) { return r.u32 == 0; }},
        {"u32", "-1", false, nullptr},
        {"u32", "4294967296", false, nullptr},
        {"i64", "-9223372036854775808", true, [](const AllTypes& r) { return r.i64 == INT64_MIN; }},
        {"i64", "9223372036854775808", false, nullptr},
        {"u64", "18446744073709551615", true, [](const AllTypes& r) { return r.u64 == UINT64_MAX; }},
        {"u64", "18446744073709551616", false, nullptr},
        {"i16", "-32768", true, [](const AllTypes& r) { return r.i16 == INT16_MIN; }},
        {"i16", "32768", false, nullptr},
        {"u16", "65535", true, [](const AllTypes& r) { return r.u16 == UINT16_MAX; }},
        {"u16", "65536", false, nullptr},
        {"u8", "255", true, [](const AllTypes& r) { return r.u8 == 255; }},
        {"u8", "256", false, nullptr},
        {"u8", "-1", false, nullptr},
        {"i8", "-128", true, [](const AllTypes& r) { return r.i8 == -128; }},
        {"i8", "128", false, nullptr},
        {"f32", "", true, [](const AllTypes& r) { return r.f32 == 0.0f; }},
        {"f32", " 1.5 ", true, [](const AllTypes& r) { return r.f32 == 1.5f; }},
        {"f32", "1,000.25", true, [](const AllTypes& r) { return r.f32 == 1000.25f; }},
        {"f32", "-2.5E3", true, [](const AllTypes& r) { return r.f32 == -2500.0f; }},
        {"f32", ".5", true, [](const AllTypes& r) { return r.f32 == 0.5f; }},
        {"f32", "5.", true, [](const AllTypes& r) { return r.f32 == 5.0f; }},
        {"f32", "1e-50", true, [](const AllTypes& r) { return r.f32 == 0.0f; }},
        {"f32", "1e39", false, nullptr},
        {"f32", "1e", false, nullptr},
        {"f32", ",5", false, nullptr},
        {"f32", "1.2,5", false, nullptr},
        {"f32", "NaN", false, nullptr},
        {"f32", "Infinity", false, nullptr},
        {"f32", ".", false, nullptr},
        {"f64", "0.1", true, [](const AllTypes& r) { return r.f64 == 0.1; }},
        {"f64", "1e308", true, [](const AllTypes& r) { return r.f64 == 1e308; }},
        {"f64", "-1e309", false, nullptr},
        {"text", "  a b  ", true, [](const AllTypes& r) { return r.text == "  a b  "; }},
        {"text", "", true, [](const AllTypes& r) { return r.text.empty(); }},
        {"colour", "Blue", true, [](const AllTypes& r) { return r.colour == Colour::Blue; }},
        {"colour", "1", true, [](const AllTypes& r) { return r.colour == Colour::Green; }},
        {"colour", "blue", true, [](const AllTypes& r) { return r.colour == Colour::Red; }},
        {"colour", "5", true, [](const AllTypes& r) { return r.colour == Colour::Red; }},
        {"colour", "", true, [](const AllTypes& r) { return r.colour == Colour::Red; }},
        {"flag", "true", true, [](const AllTypes& r) { return !r.flag; }},
        {"list", "1", true, [](const AllTypes& r) { return r.list == std::vector<int>{7}; }},
    };
    // Enums do not fail: "Blue" and "1" select members, while "blue", "5" and an empty text all
    // give Red. A bool, like the list, keeps its value even for "true", and the result is still
    // OK.
    for (const ConversionCase& c : cases)
    {
        // A fresh row for each case restores the start values, so no case can pass on what an
        // earlier one wrote.
        AllTypes row;
        const Result result = ParseOne(row, c.attribute, c.text);
        EXPECT_EQ(result, c.converts ? Result::OK : Result::FormatError) << c.attribute << "=\"" << c.text << '"';
        // Calling an empty std::function would throw, so failing cases skip this check.
        if (c.holds)
        {
            EXPECT_TRUE(c.holds(row)) << c.attribute << "=\"" << c.text << '"';
        }
    }
}

TEST(ObjectParserTest, AFormatErrorNamesTheFieldAndQuotesTheText)
{
    AllTypes row;
    ASSERT_EQ(ParseOne(row, "i32", "12.5"), Result::FormatError);
    EXPECT_EQ(ObjectParser::lastError(),
              "format error for field i32, value is 12.5, error message = the text is not a decimal integer");
    // 300 is a well-formed integer that does not fit in 8 bits, so the message speaks of the range
    // and not of the format.
    ASSERT_EQ(ParseOne(row, "u8", "300"), Result::FormatError);
    EXPECT_EQ(ObjectParser::lastError(), "format error for field u8, value is 300, error message = the value is "
                                         "outside the range of an 8-bit unsigned integer");
    ASSERT_EQ(ParseOne(row, "f32", "x"), Result::FormatError);
    EXPECT_EQ(ObjectParser::lastError(),
              "format error for field f32, value is x, error message = the text is not a decimal number");

    // A later success leaves the message of the last error in place.
    ASSERT_EQ(ParseOne(row, "i32", "3"), Result::OK);
    EXPECT_NE(ObjectParser::lastError().find("field f32"), std::string::npos);
}

TEST(ObjectParserTest, TheFirstMalformedNumberStopsTheElement)
{
    AllTypes row;
    // The order matters: i32 stands before the bad text and is already written when parsing stops,
    // while i16 and text come after it and keep their start values. A failed parse thus leaves a
    // partly filled row.
    Element element{{"i32", "3"}, {"u32", "bad"}, {"i16", "4"}, {"text", "t"}};
    EXPECT_EQ(ObjectParser::Parse(element.node(), row, AllTypes::Type()), Result::FormatError);
    EXPECT_EQ(row.i32, 3);
    EXPECT_EQ(row.u32, 7u);
    EXPECT_EQ(row.i16, 7);
    EXPECT_EQ(row.text, "seven");
}

TEST(ObjectParserTest, OnlyAttributesNamedExactlyLikeAFieldApply)
{
    AllTypes row;
    // Matching is by exact name, so a different case or a trailing space makes a name unknown.
    // Unknown names are skipped without an error.
    Element element{{"I32", "1"}, {"i32 ", "2"}, {"unknown", "3"}, {"i64", "4"}};
    EXPECT_EQ(ObjectParser::Parse(element.node(), row, AllTypes::Type()), Result::OK);
    EXPECT_EQ(row.i32, 7);
    EXPECT_EQ(row.i64, 4);
}

TEST(ObjectParserTest, AttributesApplyInAnyOrderAndAnEmptyNameDoesNotEndTheElement)
{
    AllTypes row;
    // Out of declaration order, with an unknown and a nameless attribute between the fields.
    Element element{{"text", "t"}, {"", "x"}, {"i64", "4"}, {"unknown", "u"}, {"i32", "3"}, {"u8", "8"}};
    EXPECT_EQ(ObjectParser::Parse(element.node(), row, AllTypes::Type()), Result::OK);
    EXPECT_EQ(row.text, "t");
    EXPECT_EQ(row.i64, 4);
    EXPECT_EQ(row.i32, 3);
    EXPECT_EQ(row.u8, 8);
    // A field that no attribute names keeps its start value.
    EXPECT_EQ(row.u32, 7u);
}

TEST(ObjectParserTest, AClassMayDeclareInheritedFields)
{
    Derived row;
    Element element{{"level", "9"}, {"title", "boss"}};
    EXPECT_EQ(ObjectParser::Parse(element.node(), row, Derived::Type()), Result::OK);
    EXPECT_EQ(row.level, 9);
    EXPECT_EQ(row.title, "boss");

    // The declared fields must be those of the object's own class.
    Base& asBase = row;
    Element other{{"level", "1"}};
    // This table describes Base, but the object behind asBase is a Derived, so the two do not
    // match even though the reference type does.
    static const auto baseType = ObjectParser::Type::Of<Base>({{"level", &Base::level}});
    EXPECT_THROW(ObjectParser::Parse(other.node(), asBase, baseType), std::logic_error);
    // The mismatch is found before any field is written, so level is still 9 and not 1.
    EXPECT_EQ(row.level, 9);
}

TEST(ObjectParserTest, AFieldDeclaredTwiceIsRefused)
{
    // The repeated name is refused while the table is being built, before any element is parsed.
    EXPECT_THROW(ObjectParser::Type::Of<Derived>({{"title", &Derived::title}, {"title", &Derived::title}}),
                 std::logic_error);
}

TEST(ObjectParserTest, GetConvertGivesTheDefaultForNoneAndOutsideTheArray)
{
    EXPECT_EQ(ObjectParser::GetConvert<std::int32_t>(std::nullopt), 0);
    EXPECT_EQ(ObjectParser::GetConvert<std::int32_t>(" 42 "), 42);
    EXPECT_EQ(ObjectParser::GetConvert<double>("1,250.5"), 1250.5);
    EXPECT_EQ(ObjectParser::GetConvert<std::string>("x y"), "x y");
    // Without a Result to return, a direct conversion reports bad text by throwing.
    EXPECT_THROW(ObjectParser::GetConvert<std::uint16_t>("-3"), ObjectParser::FormatError);

    const std::array<std::string, 5> five{"1", "2", "3", "4", "5"};
    // The index counts from 0, so 1 picks "2". Index 5 is one past the last of five texts and
    // gives the default.
    EXPECT_EQ(ObjectParser::GetConvert<std::int32_t>(1, five), 2);
    EXPECT_EQ(ObjectParser::GetConvert<std::int32_t>(5, five), 0);
    EXPECT_EQ(ObjectParser::GetConvert<std::string>(9, five), "");
}

TEST(ObjectParserTest, MakeConverterSkipsTheConversionForAnEmptyText)
{
    int calls = 0;
    // The converter wraps a function of the caller's and returns a variant, from which std::get
    // takes the value by its type. The counter is captured by reference so the test can see
    // whether the function ran.
    ObjectParser::StringConverter converter = ObjectParser::MakeConverter<std::int32_t>(
        [&calls](std::string_view text)
        {
            ++calls;
            return static_cast<std::int32_t>(text.size());
        });
    // The function would also return 0 for an empty text, so only the call count shows that it was
    // skipped.
    EXPECT_EQ(std::get<std::int32_t>(converter("")), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(std::get<std::int32_t>(converter("abc")), 3);
    EXPECT_EQ(calls, 1);
}
} // namespace
} // namespace hk
