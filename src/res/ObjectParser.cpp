/*
 * Walks the attributes of an XML element and hands each value to the setter of the field with the
 * same name. The number setters, typed functions in the header, come back here through ConvertText
 * when a text is not plain digits, while enumerations go through ApplyEnum. The same conversions
 * fill a table keyed by type, from which FindConverter serves GetConvert. A number that does not
 * convert travels as a FormatError up to ParseInto, which turns it into a result code and leaves
 * the message in the shared s_lastError.
 */
#include "res/ObjectParser.h"

#include "res/NumberText.h"

#include <cstring>
#include <limits>
#include <typeindex>
#include <unordered_map>

namespace hk
{
namespace
{
std::string s_lastError;

// Turns the parser's error code into an exception, so that a converter can simply return its
// value.
template <class T> T DecimalInteger(std::string_view text)
{
    T value{};
    if (NumberError error = ParseDecimalInteger(text, value); error != NumberError::None)
        throw ObjectParser::FormatError(NumberErrorText(error, NumberTypeName<T>()));
    return value;
}

template <class T> T DecimalNumber(std::string_view text)
{
    T value{};
    if (NumberError error = ParseDecimalNumber(text, value); error != NumberError::None)
        throw ObjectParser::FormatError(NumberErrorText(error, NumberTypeName<T>()));
    return value;
}

// Empty text does not arrive here: ConvertText and the wrapper made by MakeConverter both answer
// it with T{} first.
template <class T> T NonEmptyText(std::string_view text)
{
    if constexpr (std::is_same_v<T, std::string>)
        return std::string(text);
    else if constexpr (std::is_floating_point_v<T>)
        return DecimalNumber<T>(text);
    else
        return DecimalInteger<T>(text);
}

using ConverterTable = std::unordered_map<std::type_index, ObjectParser::StringConverter>;

template <class T> void Add(ConverterTable& table)
{
    table.emplace(typeid(T), ObjectParser::MakeConverter<T>(&NonEmptyText<T>));
}

ConverterTable BuildPredefinedConverters()
{
    ConverterTable table;
    // Each alternative of Value except monostate needs its line here: GetConvert accepts all of
    // them at compile time and dereferences the looked-up entry without a null check.
    Add<std::int64_t>(table);
    Add<std::uint64_t>(table);
    Add<std::int32_t>(table);
    Add<std::uint32_t>(table);
    Add<std::int16_t>(table);
    Add<std::uint16_t>(table);
    Add<std::uint8_t>(table);
    Add<std::int8_t>(table);
    Add<float>(table);
    Add<double>(table);
    Add<std::string>(table);
    return table;
}

// Built once, read-only afterwards.
const ConverterTable& PredefinedConverters()
{
    static const ConverterTable table = BuildPredefinedConverters();
    return table;
}

// Names are tried before numbers. With the members {"None", 0} and {"Big", 5}, the texts "Big" and
// "5" both store 5, while "7" parses but is not defined, so the field keeps its value. Unlike a
// number field, a text that fails here raises no FormatError.
void ApplyEnum(const ObjectParser::Field& field, void* obj, std::string_view text)
{
    if (std::optional<std::int32_t> byName = field.members->ValueOf(text))
    {
        field.setEnum(field, obj, *byName);
        return;
    }
    std::int32_t number = 0;
    if (ParseDecimalInteger(text, number) == NumberError::None && field.members->IsDefined(number))
        field.setEnum(field, obj, number);
}

// Whether the attribute name `name` is exactly `field`. Names are short and most differ in their
// first byte: a byte loop in place beats a library call. It stops at the first difference, so
// it never reads `name` beyond its terminator.
inline bool NameEquals(const char* name, const std::string& field)
{
    for (const char* f = field.c_str();; ++name, ++f)
    {
        if (*name != *f)
            return false;
        if (*f == '\0')
            return true;
    }
}

// The field named `name`, or null. Rows usually list their attributes in the order the fields
// are declared, so the field after the last one matched is tried before the others.
const ObjectParser::Field* FindField(const ObjectParser::Field* first, const ObjectParser::Field* last,
                                     const ObjectParser::Field* expected, const char* name)
{
    // `expected` equals `last` once the final field has matched, so it must be compared before it
    // is dereferenced.
    if (expected != last && NameEquals(name, expected->name))
        return expected;
    for (const ObjectParser::Field* candidate = first; candidate != last; ++candidate)
        if (NameEquals(name, candidate->name))
            return candidate;
    return nullptr;
}

} // namespace

// Called when the text exceeds the room left. With 1,000 bytes left, a text of 1,500 starts a new
// block of 65,536, leaving 64,036, and the old 1,000 are given up; a text of 5,000 gets its own
// block and the 1,000 stay usable. Growing m_blocks moves only the owning pointers, so views
// handed out earlier stay valid.
std::string_view ObjectParser::TextArena::CopyToNewBlock(std::string_view text)
{
    const std::size_t size = text.size();
    char* target;
    if (size > MAX_SMALL_TEXT)
    {
        // A long text gets a block of its own, so that the current block keeps its room.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        target = m_blocks.back().get();
    }
    else
    {
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(BLOCK));
        target = m_blocks.back().get();
        m_next = target + size;
        m_left = BLOCK - size;
    }
    std::memcpy(target, text.data(), size);
    return std::string_view(target, size);
}

void ObjectParser::ThrowWrongType(const std::type_info& expected, const std::type_info& given)
{
    throw std::logic_error(std::string("ObjectParser: the fields of ") + expected.name() + " cannot fill a " +
                           given.name());
}

void ObjectParser::ThrowNoArena()
{
    throw std::logic_error("ObjectParser: a text view field is filled only inside an ArenaScope");
}

// The first match wins if a name is listed twice; several names may share one number.
std::optional<std::int32_t> ObjectParser::EnumInfo::ValueOf(std::string_view name) const
{
    for (const auto& [memberName, value] : m_members)
        if (memberName == name)
            return value;
    return std::nullopt;
}

bool ObjectParser::EnumInfo::IsDefined(std::int32_t value) const
{
    for (const auto& member : m_members)
        if (member.second == value)
            return true;
    return false;
}

ObjectParser::Type::Type(const std::type_info& cppType, std::vector<Field> fields)
    : m_cppType(&cppType), m_fields(std::move(fields))
{
    // With two fields of one name, the one FindField returns would depend on the attribute before
    // it, so duplicates are refused when the type is built.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (m_fields[i].name == m_fields[j].name)
                throw std::logic_error("ObjectParser: field '" + m_fields[i].name + "' of " + cppType.name() +
                                       " is declared twice");
}

// `obj` must point to the most derived object, as Parse arranges, because the setters cast it
// straight from void*.
ObjectParser::Result ObjectParser::ParseInto(const pugi::xml_node& node, void* obj, const Type& type)
{
    const Field* const first = type.fields().data();
    const Field* const last = first + type.fields().size();
    const Field* expected = first;
    for (pugi::xml_attribute attribute = node.first_attribute();; attribute = attribute.next_attribute())
    {
        // A name is asked for first: only an empty one needs the extra call that tells the end.
        const char* name = attribute.name();
        if (*name == '\0' && !attribute)
            break;
        // A row has a handful of fields: a scan beats measuring and hashing the name.
        const Field* field = FindField(first, last, expected, name);
        if (!field)
            continue;
        // This may step to `last`, which FindField checks for. An unknown attribute leaves
        // `expected` alone, so an extra one between two fields does not break the sequence.
        expected = field + 1;
        const char* text = attribute.value();
        // A field with neither setter is matched and then passed over, and so is an enumeration
        // with an empty text.
        if (field->assign)
        {
            try
            {
                // Only FormatError is caught: the logic_error for a view field without an arena
                // passes on to the caller.
                field->assign(*field, obj, text);
            }
            catch (const FormatError& e)
            {
                s_lastError = "format error for field " + std::string(name) + ", value is " + std::string(text) +
                              ", error message = " + e.what();
                return Result::FormatError;
            }
        }
        else if (field->setEnum && *text != '\0')
            ApplyEnum(*field, obj, text);
    }
    // Success does not clear s_lastError, so the result code, not the message, tells whether this
    // element failed.
    return Result::OK;
}

const std::string& ObjectParser::lastError()
{
    return s_lastError;
}

void ObjectParser::SetLastError(std::string error)
{
    s_lastError = std::move(error);
}

template <class T> T ObjectParser::ConvertText(std::string_view text)
{
    return text.empty() ? T{} : NonEmptyText<T>(text);
}

// The body of ConvertText is seen only in this file, so a type used from elsewhere links only if
// it is instantiated here.
template std::int64_t ObjectParser::ConvertText(std::string_view);
template std::uint64_t ObjectParser::ConvertText(std::string_view);
template std::int32_t ObjectParser::ConvertText(std::string_view);
template std::uint32_t ObjectParser::ConvertText(std::string_view);
template std::int16_t ObjectParser::ConvertText(std::string_view);
template std::uint16_t ObjectParser::ConvertText(std::string_view);
template std::uint8_t ObjectParser::ConvertText(std::string_view);
template std::int8_t ObjectParser::ConvertText(std::string_view);
template float ObjectParser::ConvertText(std::string_view);
template double ObjectParser::ConvertText(std::string_view);
template std::string ObjectParser::ConvertText(std::string_view);

// The pointer leads into the static table, which does not change after it is built, so it stays
// valid between calls.
const ObjectParser::StringConverter* ObjectParser::FindConverter(const std::type_info& type)
{
    const ConverterTable& table = PredefinedConverters();
    auto it = table.find(type);
    return it == table.end() ? nullptr : &it->second;
}
} // namespace hk
