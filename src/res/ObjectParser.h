#pragma once
// Fills the public fields of an object from the attributes of one XML element, converting each
// attribute's text to its field's type. C++ has no reflection, so a class declares its fields
// once, as a table of names and member pointers:
//
//     const ObjectParser::Type& MyRow::GetType() const
//     {
//         static const auto type = ObjectParser::Type::Of<MyRow>({
//             {"id", &MyRow::id},                  // any integer width, float, double, text
//             {"kind", &MyRow::kind, KIND_MEMBERS}, // an enumeration with its member list
//             {"visible", &MyRow::visible},        // any other type: declared, never converted
//         });
//         return type;
//     }
//
// A text field is a ConfigText (res/ConfigText.h), a std::string or a std::string_view. Inside
// an ArenaScope (a configuration table keeps one for its rows, so that a large table does not
// make a heap string per text) the text of a ConfigText or std::string_view field is copied into
// the scope's TextArena, or found in the document text it keeps, and the field views it, as long
// as that arena lives; outside one a ConfigText owns a copy, and parsing a std::string_view field
// is a programming error (std::logic_error).
//
// An attribute sets the field of exactly its name (case-sensitive); other attributes are
// ignored. Numbers follow the decimal forms of res/NumberText.h, an empty text gives 0, text is
// taken unchanged. An enumeration takes a member name (exact) or the number of a defined
// member; anything else leaves it unchanged. The first malformed or out-of-range number stops
// the element: `Parse` returns FormatError, `lastError` holds the message, and the fields set
// before it keep their values. Main thread only (one shared `lastError`).

#include "res/ConfigText.h"
#include "res/NumberText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace hk
{
namespace detail
{
template <class T, class V> struct IsAlternative : std::false_type
{
};
template <class T, class... Ts>
struct IsAlternative<T, std::variant<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)>
{
};
} // namespace detail

class ObjectParser
{
public:
    enum class Result
    {
        OK = 0,
        FieldNotExist = 1,
        InvalidEnum = 2,
        FormatError = 3,
    };

    // A converted value: one of the types of the converter table, or nothing.
    using Value = std::variant<std::monostate, std::int64_t, std::uint64_t, std::int32_t, std::uint32_t, std::int16_t,
                               std::uint16_t, std::uint8_t, std::int8_t, float, double, std::string>;
    // Converts an attribute's text; throws FormatError when it is no number of the type.
    using StringConverter = std::function<Value(std::string_view text)>;
    template <class In, class Out> using Converter = std::function<Out(In)>;

    // The text is not a number of the converter's type (malformed or out of range); the
    // message is the number parser's description.
    class FormatError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // Storage for the texts of view fields: blocks that never move, freed with the arena. It may
    // also keep the text a document was parsed in place in (Keep): a text inside that one is
    // viewed where it lies, without a copy.
    class TextArena
    {
    public:
        TextArena() = default;
        TextArena(const TextArena&) = delete;
        TextArena& operator=(const TextArena&) = delete;

        // Keeps `text` (of `size` bytes) as long as the arena; one such text per arena.
        void Keep(std::unique_ptr<char[]> text, std::size_t size)
        {
            if (m_kept)
                throw std::logic_error("ObjectParser: a text arena keeps one document text");
            m_kept = std::move(text);
            m_keptSize = size;
        }

        // The NUL-terminated `text` as it lies in the kept text, else a copy of it, itself
        // NUL-terminated.
        std::string_view Store(const char* text)
        {
            const std::less<const char*> before;
            if (!before(text, m_kept.get()) && before(text, m_kept.get() + m_keptSize))
                return std::string_view(text);
            std::string_view stored = Copy(std::string_view(text, std::strlen(text) + 1));
            stored.remove_suffix(1);
            return stored;
        }

        // A copy of `text`.
        std::string_view Copy(std::string_view text)
        {
            if (text.size() > m_left)
                return CopyToNewBlock(text);
            char* target = m_next;
            m_next += text.size();
            m_left -= text.size();
            std::memcpy(target, text.data(), text.size());
            return std::string_view(target, text.size());
        }

    private:
        static constexpr std::size_t BLOCK = 64 * 1024;
        static constexpr std::size_t MAX_SMALL_TEXT = 4 * 1024;

        // Copy for a text that the current block has no room for.
        std::string_view CopyToNewBlock(std::string_view text);

        std::vector<std::unique_ptr<char[]>> m_blocks;
        char* m_next = nullptr;
        std::size_t m_left = 0;
        std::unique_ptr<char[]> m_kept;
        std::size_t m_keptSize = 0;
    };

    // Makes `arena` the store of view fields while it lives (scopes nest).
    class ArenaScope
    {
    public:
        explicit ArenaScope(TextArena& arena) : m_previous(s_arena) { s_arena = &arena; }
        ~ArenaScope() { s_arena = m_previous; }
        ArenaScope(const ArenaScope&) = delete;
        ArenaScope& operator=(const ArenaScope&) = delete;

    private:
        TextArena* m_previous;
    };

    // Whether the converter table has an entry for T.
    template <class T>
    static constexpr bool HasConverter = !std::is_same_v<T, std::monostate> && detail::IsAlternative<T, Value>::value;

    // The members of an enumeration with a 32-bit underlying type, by name and number.
    class EnumInfo
    {
    public:
        template <class E> static EnumInfo Of(std::initializer_list<std::pair<const char*, E>> members);

        std::optional<std::int32_t> ValueOf(std::string_view name) const;
        bool IsDefined(std::int32_t value) const;
        const std::type_info& enumType() const { return *m_enumType; }

    private:
        explicit EnumInfo(const std::type_info& type) : m_enumType(&type) {}

        const std::type_info* m_enumType;
        std::vector<std::pair<std::string, std::int32_t>> m_members;
    };

    // One declared field, its type erased.
    struct Field
    {
        using Assign = void (*)(const Field& field, void* obj, const char* text);
        using SetEnum = void (*)(const Field& field, void* obj, std::int32_t value);

        std::string name;
        // For the types of the converter table: converts the text (NUL-terminated, as the
        // document holds it) as the table's entry does, straight into the member. Null for
        // enumerations and for types left alone.
        Assign assign = nullptr;
        // For enumerations: the members, and how to set one.
        std::shared_ptr<const EnumInfo> members;
        SetEnum setEnum = nullptr;

        // The member pointer, kept as bytes for the typed functions above: a plain function
        // pointer then does what a capturing callable would, without its indirections.
        template <class T, class M> void KeepMember(M T::*member)
        {
            static_assert(sizeof member <= sizeof m_member);
            std::memcpy(m_member, &member, sizeof member);
        }
        template <class T, class M> M T::*Member() const
        {
            M T::*member;
            std::memcpy(&member, m_member, sizeof member);
            return member;
        }

    private:
        alignas(std::max_align_t) unsigned char m_member[2 * sizeof(void*)] = {};
    };

    // A field of class T, declared by name and member pointer (T's own or a base's).
    template <class T> struct FieldOf
    {
        template <class C, class M>
        requires std::is_base_of_v<C, T> FieldOf(std::string name, M C::*member);
        template <class C, class E>
        requires(std::is_base_of_v<C, T>&& std::is_enum_v<E>)
            FieldOf(std::string name, E C::*member, const EnumInfo& members);

        Field field;
    };

    // The declared fields of one class: what `Parse` needs of an object's run-time class.
    class Type
    {
    public:
        // A name declared twice is a programming error (std::logic_error).
        template <class T> static Type Of(std::initializer_list<FieldOf<T>> fields);

        const std::type_info& cppType() const { return *m_cppType; }
        const std::vector<Field>& fields() const { return m_fields; }

    private:
        Type(const std::type_info& cppType, std::vector<Field> fields);

        const std::type_info* m_cppType;
        std::vector<Field> m_fields;
    };

    // Applies the attributes of `node` to `obj`, whose run-time class `type` describes (another
    // class is a programming error: std::logic_error). Returns OK or FormatError.
    template <class T> static Result Parse(const pugi::xml_node& node, T& obj, const Type& type);

    // The message of the most recent conversion error (empty before the first).
    static const std::string& lastError();
    static void SetLastError(std::string error);

    // A converter that gives T's default for an empty text and `converter`'s result otherwise.
    template <class T> static StringConverter MakeConverter(Converter<std::string_view, T> converter);

    // T's default when `obj` is none, else the table's converter for T applied to the text
    // (FormatError when it does not convert).
    template <class T> static T GetConvert(std::optional<std::string_view> obj);
    // GetConvert<T>(objArr[index]) when `index` lies inside the array, else T's default.
    template <class T> static T GetConvert(std::size_t index, std::span<const std::string> objArr);

    // The table's conversion for T, typed: T's default for an empty text, FormatError when the
    // text does not convert.
    template <class T> static T ConvertText(std::string_view text);

private:
    // `text` copied into the arena of the innermost ArenaScope; std::logic_error when there is none.
    static std::string_view StoreInArena(const char* text)
    {
        if (!s_arena)
            ThrowNoArena();
        return s_arena->Store(text);
    }
    // A ConfigText field: a view of the arena's copy inside an ArenaScope, else its own copy.
    static void SetText(ConfigText& field, const char* text)
    {
        if (s_arena)
            field.View(s_arena->Store(text));
        else
            field = std::string_view(text);
    }
    [[noreturn]] static void ThrowNoArena();
    [[noreturn]] static void ThrowWrongType(const std::type_info& expected, const std::type_info& given);
    // ConvertText for a number given as a NUL-terminated text: plain digits (and, for floats,
    // plain digits with a fraction) are read inline, without measuring the text first.
    template <class T> static T ConvertDocumentText(const char* text)
    {
        T value{};
        if constexpr (std::is_integral_v<T>)
        {
            if (ReadPlainDigits(text, value))
                return value;
        }
        else if (ReadPlainDecimal(text, value))
            return value;
        return ConvertText<T>(text);
    }
    static Result ParseInto(const pugi::xml_node& node, void* obj, const Type& type);
    // The table entry for `type`, or null. The table is filled once, on first use.
    static const StringConverter* FindConverter(const std::type_info& type);

    static inline TextArena* s_arena = nullptr;
};

template <class E>
ObjectParser::EnumInfo ObjectParser::EnumInfo::Of(std::initializer_list<std::pair<const char*, E>> members)
{
    static_assert(std::is_enum_v<E> && std::is_same_v<std::underlying_type_t<E>, std::int32_t>,
                  "enumeration fields need a 32-bit signed underlying type");
    EnumInfo info(typeid(E));
    for (const auto& [name, value] : members)
        info.m_members.emplace_back(name, static_cast<std::int32_t>(value));
    return info;
}

template <class T> template <class C, class M>
requires std::is_base_of_v<C, T> ObjectParser::FieldOf<T>::FieldOf(std::string name, M C::*member)
{
    static_assert(!std::is_enum_v<M>, "an enumeration field is declared with its members: {name, member, EnumInfo}");
    field.name = std::move(name);
    field.KeepMember<T, M>(member);
    if constexpr (std::is_same_v<M, ConfigText>)
        field.assign = [](const Field& f, void* obj, const char* text)
        { SetText(static_cast<T*>(obj)->*f.Member<T, M>(), text); };
    else if constexpr (std::is_same_v<M, std::string_view>)
        field.assign = [](const Field& f, void* obj, const char* text)
        { static_cast<T*>(obj)->*f.Member<T, M>() = StoreInArena(text); };
    else if constexpr (std::is_same_v<M, std::string>)
        field.assign = [](const Field& f, void* obj, const char* text)
        { static_cast<T*>(obj)->*f.Member<T, M>() = text; };
    else if constexpr (HasConverter<M>)
        field.assign = [](const Field& f, void* obj, const char* text)
        { static_cast<T*>(obj)->*f.Member<T, M>() = ConvertDocumentText<M>(text); };
}

template <class T> template <class C, class E>
requires(std::is_base_of_v<C, T>&& std::is_enum_v<E>) ObjectParser::FieldOf<T>::FieldOf(std::string name, E C::*member,
                                                                                        const EnumInfo& members)
{
    field.name = std::move(name);
    if (members.enumType() != typeid(E))
        throw std::logic_error("ObjectParser: the members given for field '" + field.name +
                               "' are of another enumeration");
    field.members = std::make_shared<const EnumInfo>(members);
    field.KeepMember<T, E>(member);
    field.setEnum = [](const Field& f, void* obj, std::int32_t value)
    { static_cast<T*>(obj)->*f.Member<T, E>() = static_cast<E>(value); };
}

template <class T> ObjectParser::Type ObjectParser::Type::Of(std::initializer_list<FieldOf<T>> fields)
{
    std::vector<Field> all;
    all.reserve(fields.size());
    for (const FieldOf<T>& f : fields)
        all.push_back(f.field);
    return Type(typeid(T), std::move(all));
}

template <class T> ObjectParser::Result ObjectParser::Parse(const pugi::xml_node& node, T& obj, const Type& type)
{
    if (typeid(obj) != type.cppType())
        ThrowWrongType(type.cppType(), typeid(obj));
    // The setters cast to the most derived class, which is `type`'s.
    void* target;
    if constexpr (std::is_polymorphic_v<T>)
        target = dynamic_cast<void*>(&obj);
    else
        target = &obj;
    return ParseInto(node, target, type);
}

template <class T> ObjectParser::StringConverter ObjectParser::MakeConverter(Converter<std::string_view, T> converter)
{
    static_assert(HasConverter<T>, "converters produce the types of the converter table");
    return [converter = std::move(converter)](std::string_view text) -> Value
    {
        if (text.empty())
            return T{};
        return converter(text);
    };
}

template <class T> T ObjectParser::GetConvert(std::optional<std::string_view> obj)
{
    static_assert(HasConverter<T>, "GetConvert takes a type of the converter table");
    if (!obj)
        return T{};
    return std::get<T>((*FindConverter(typeid(T)))(*obj));
}

template <class T> T ObjectParser::GetConvert(std::size_t index, std::span<const std::string> objArr)
{
    if (index >= objArr.size())
        return T{};
    return GetConvert<T>(std::string_view(objArr[index]));
}
} // namespace hk
