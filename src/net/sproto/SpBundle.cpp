/*
 * Converts schemas between a type manager and the binary bundle, and prints them as text. Compile
 * writes records slot by slot with BundleRecord, in the tag order that SCHEMA declares. Load goes
 * the other way through the general codec: it decodes the bundle as a "group" of SCHEMA, then
 * builds types and afterwards protocols from the decoded objects. Types refer to each other by
 * their position in the type list, so both directions must keep that order. The Load helpers
 * report bad input by throwing BadBundle, which Load turns into an error text.
 */
#include "net/sproto/SpBundle.h"

#include "net/sproto/SpObject.h"

#include <fmt/format.h>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace hk
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// Every integer of a bundle is stored inline.
constexpr int MAX_BUNDLE_INTEGER = 0x7FFE;

// One record of the binary schema: each slot is a small integer, a skip of one tag, or data.
class BundleRecord
{
public:
    // Appends the next slot. A slot of 0 means data and an odd one a skip, so values are stored as
    // (value + 1) * 2: 0 becomes 2, 5 becomes 12, and the limit 32766 becomes 65534, which still
    // fits 16 bits.
    void Integer(int value)
    {
        if (value < 0 || value > MAX_BUNDLE_INTEGER)
            throw std::invalid_argument(fmt::format("{} does not fit the binary schema (0..32766)", value));
        m_slots.push_back(static_cast<std::uint16_t>((value + 1) * 2));
    }
    void Boolean(bool value) { Integer(value ? 1 : 0); }
    // The standard's loader reads some records' slots by position: every missing one is its
    // own skip.
    void Skip() { m_slots.push_back(1); }
    // The zero slot tells the reader to take the next length-prefixed block from the data part, so
    // blocks must be appended in the same order as their slots.
    void Data(std::span<const std::uint8_t> bytes)
    {
        m_slots.push_back(0);
        AppendLength(m_data, bytes.size());
        m_data.insert(m_data.end(), bytes.begin(), bytes.end());
    }
    void String(const std::string& text) { Data({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); }
    // Each record gets its own length prefix inside the block, and Data adds one for the whole.
    // Records of 5 and 7 bytes give a block of 4 + 5 + 4 + 7 = 20 bytes, preceded by the length
    // 20.
    void Records(const std::vector<Bytes>& records)
    {
        Bytes joined;
        for (const Bytes& record : records)
        {
            AppendLength(joined, record.size());
            joined.insert(joined.end(), record.begin(), record.end());
        }
        Data(joined);
    }
    // The layout is the slot count, the slots, then the data. A record without slots is just two
    // zero bytes.
    Bytes Finish() const
    {
        Bytes out;
        AppendU16(out, m_slots.size());
        for (std::uint16_t slot : m_slots)
            AppendU16(out, slot);
        out.insert(out.end(), m_data.begin(), m_data.end());
        return out;
    }

private:
    static void AppendU16(Bytes& out, std::size_t value)
    {
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }
    // Four bytes, lowest first: 300 is written as 2C 01 00 00.
    static void AppendLength(Bytes& out, std::size_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
    }

    // The position in this list is the field's tag, so each value or Skip must be added in tag
    // order. Absent fields at the end need no slot.
    std::vector<std::uint16_t> m_slots;
    Bytes m_data;
};

// The schema is parsed on first use, and the one manager then serves all later loads.
SpTypeManager& MetaSchema()
{
    static const std::unique_ptr<SpTypeManager> meta = SpTypeManager::Import(SpBundle::SCHEMA);
    return *meta;
}

// Carries the reason for a refusal from the helpers up to Load, which catches it by this type.
struct BadBundle
{
    std::string text;
};

// An integer entry of a bundle record, range-checked; nullopt when absent.
std::optional<int> Integer(const SpObject& record, const char* key, int max = MAX_BUNDLE_INTEGER)
{
    const SpObject* v = record[key];
    if (!v)
        return std::nullopt;
    const std::int64_t value = v->AsLong();
    // The range is checked on the 64-bit value, so a large number cannot be cut down to a
    // valid-looking int. Values of other kinds are refused as well.
    if (!(v->IsInt() || v->IsLong()) || value < 0 || value > max)
        throw BadBundle{fmt::format("{} {} is out of range", key, value)};
    return static_cast<int>(value);
}

// An absent entry counts as false.
bool Flag(const SpObject& record, const char* key)
{
    const SpObject* v = record[key];
    return v && v->AsBoolean();
}

// Refuses an absent, empty or non-string name. The result is a reference, so the record must
// outlive its use.
const std::string& Name(const SpObject& record, const char* what)
{
    const SpObject* v = record["name"];
    if (!v || !v->IsString() || v->AsString().empty())
        throw BadBundle{fmt::format("a {} without a name", what)};
    return v->AsString();
}

// The detail matters here just for code 2, where 1 selects binary; for code 0 LoadField reads it
// as the number of decimals.
const char* BuildInName(int code, std::optional<int> detail)
{
    switch (code)
    {
    case 0:
        return "integer";
    case 1:
        return "boolean";
    case 2:
        return detail == 1 ? "binary" : "string";
    case 3:
        return "double";
    default:
        throw BadBundle{fmt::format("unknown built-in type {}", code)};
    }
}

// Builds a field from its record. The "type" entry has two meanings: beside "buildin" it refines
// the built-in type, without it it is an index into names. The field type is stored by name, since
// the type it refers to may come later in the bundle.
std::unique_ptr<SpField> LoadField(const SpObject& record, const SpArray& types, const std::vector<std::string>& names)
{
    auto field = std::make_unique<SpField>();
    field->Name = Name(record, "field");
    const std::optional<int> tag = Integer(record, "tag");
    if (!tag)
        throw BadBundle{fmt::format("field {} has no tag", field->Name)};
    field->Tag = *tag;
    field->IsArray = Flag(record, "array");
    const std::optional<int> buildin = Integer(record, "buildin");
    const std::optional<int> detail = Integer(record, "type");
    if (buildin)
    {
        field->TypeName = BuildInName(*buildin, detail);
        // A detail of 0 is kept and differs from an absent one: it makes an integer(0) field,
        // whereas a plain integer leaves Decimal untouched.
        if (*buildin == 0 && detail)
        {
            if (*detail > 9)
                throw BadBundle{fmt::format("field {} has {} decimal digits", field->Name, *detail)};
            field->Decimal = *detail;
        }
    }
    else
    {
        if (!detail || static_cast<std::size_t>(*detail) >= names.size())
            throw BadBundle{fmt::format("field {} refers to no type", field->Name)};
        field->TypeName = names[static_cast<std::size_t>(*detail)];
    }
    if (const std::optional<int> key = Integer(record, "key"))
    {
        // Passing this check means that detail was validated above as a type index. As names and
        // types have the same order and length, it can index types below.
        if (buildin || !field->IsArray)
            throw BadBundle{fmt::format("field {} has a map key but is no array of records", field->Name)};
        field->IsMap = Flag(record, "map");
        // The key's name is looked up in the raw record of the element type, because that type may
        // not have been built yet. A map needs no such name.
        if (!field->IsMap)
        {
            // The bundle names the key by its tag in the element type; the codec by its name.
            for (const SpObject& element :
                 SpObject::AsArray(&types[static_cast<std::size_t>(*detail)], "fields", false))
                if (Integer(element, "tag") == key)
                    field->Key = Name(element, "field");
            if (field->Key.empty())
                throw BadBundle{fmt::format("field {} has no key field of tag {}", field->Name, *key)};
        }
    }
    return field;
}

std::unique_ptr<SpType> LoadType(const SpObject& record, const SpArray& types, const std::vector<std::string>& names)
{
    auto type = std::make_unique<SpType>(Name(record, "type"));
    std::set<std::string, std::less<>> fieldNames;
    for (const SpObject& f : SpObject::AsArray(&record, "fields", false))
    {
        std::unique_ptr<SpField> field = LoadField(f, types, names);
        // Tags and names must both be unique within a type. The tag is looked up among the fields
        // added so far, the names in a set of their own.
        if (type->GetFieldByTag(field->Tag) || !fieldNames.insert(field->Name).second)
            throw BadBundle{fmt::format("type {} repeats field {}", type->Name, field->Name)};
        if (!type->AddField(std::move(field)))
            throw BadBundle{"SpType:AddField f.Tag is Too Large"};
    }
    return type;
}

std::unique_ptr<SpProtocol> LoadProtocol(const SpObject& record, const std::vector<std::string>& names)
{
    const std::string& name = Name(record, "protocol");
    const std::optional<int> tag = Integer(record, "tag");
    if (!tag)
        throw BadBundle{fmt::format("protocol {} has no tag", name)};
    auto protocol = std::make_unique<SpProtocol>(name, *tag);
    // An absent index gives an empty name, which stands for no request or no response.
    auto typeName = [&](const char* key) -> std::string
    {
        const std::optional<int> index = Integer(record, key);
        if (!index)
            return {};
        if (static_cast<std::size_t>(*index) >= names.size())
            throw BadBundle{fmt::format("protocol {} refers to no type", name)};
        return names[static_cast<std::size_t>(*index)];
    };
    protocol->RequestTypeName = typeName("request");
    protocol->ResponseTypeName = typeName("response");
    // The confirm flag counts only without a response type, matching the order of choice in
    // Compile and Dump.
    protocol->Confirm = protocol->ResponseTypeName.empty() && Flag(record, "confirm");
    return protocol;
}

// Gives texts such as "integer(2)" for two decimals, "*Item(id)" for an array keyed by id and
// "*Item()" for a map. The resolved type's name is preferred to the name stored in the field.
std::string FieldTypeText(const SpField& field)
{
    std::string text = field.IsArray ? "*" : "";
    text += field.Type ? field.Type->Name : field.TypeName;
    if (field.Decimal >= 0)
        text += fmt::format("({})", field.Decimal);
    else if (field.IsMap)
        text += "()";
    else if (!field.Key.empty())
        text += "(" + field.Key + ")";
    return text;
}
} // namespace

// The tags here fix the slot positions that Compile writes by hand, and the names are the keys
// that the Load helpers look up. A change here must be carried into both.
const char* const SpBundle::SCHEMA = R"(
.type {
    .field {
        name 0 : string
        buildin 1 : integer
        type 2 : integer
        tag 3 : integer
        array 4 : boolean
        key 5 : integer
        map 6 : boolean
    }
    name 0 : string
    fields 1 : *field
}
.protocol {
    name 0 : string
    tag 1 : integer
    request 2 : integer
    response 3 : integer
    confirm 4 : boolean
}
.group {
    type 0 : *type
    protocol 1 : *protocol
}
)";

std::vector<std::uint8_t> SpBundle::Compile(SpTypeManager& manager)
{
    const std::vector<SpType*> types = manager.Types();
    // Maps a type name to its position in types. The type records below are written in that same
    // order, so these positions are valid indexes for a loader.
    std::map<std::string, int, std::less<>> indexOf;
    for (std::size_t i = 0; i < types.size(); ++i)
        indexOf.emplace(types[i]->Name, static_cast<int>(i));
    auto index = [&](const std::string& name)
    {
        const auto it = indexOf.find(name);
        if (it == indexOf.end())
            throw std::invalid_argument(fmt::format("type {} is not defined", name));
        return it->second;
    };

    std::vector<Bytes> typeRecords;
    for (SpType* type : types)
    {
        manager.GetType(type->Name); // resolves the field types of a type kept aside
        BundleRecord record;
        record.String(type->Name);
        std::vector<Bytes> fields;
        for (const SpField* field : type->OrderedFields())
        {
            BundleRecord f;
            f.String(field->Name);
            // A name that is neither resolved nor built in counts as a record, and index then
            // throws if no such type is defined.
            const SpTypeKind kind =
                field->Type ? field->Type->Kind() : SpType::BuildInKind(field->TypeName).value_or(SpTypeKind::Record);
            if (kind == SpTypeKind::Record)
            {
                // The skip stands for the absent "buildin" entry, so that the index lands in slot
                // 2.
                f.Skip();
                f.Integer(index(field->Type ? field->Type->Name : field->TypeName));
            }
            else
            {
                // For a field x of type integer(2) with tag 3, the slots are 0 for the name, then
                // 2, 6 and 8 for code 0, 2 decimals and tag 3.
                f.Integer(BuildInSchemaCode(kind));
                if (kind == SpTypeKind::Integer && field->Decimal >= 0)
                    f.Integer(field->Decimal);
                else if (kind == SpTypeKind::Binary)
                    f.Integer(1);
                else
                    f.Skip();
            }
            f.Integer(field->Tag);
            // Slots 4 to 6 are written only as far as needed: a field that is no array ends after
            // its tag, and an array with a negative KeyTag ends after the array flag.
            if (field->IsArray)
            {
                f.Boolean(true);
                if (field->KeyTag >= 0)
                {
                    f.Integer(field->KeyTag);
                    if (field->IsMap)
                        f.Boolean(true);
                }
            }
            fields.push_back(f.Finish());
        }
        // A type without fields ends after its name instead of carrying an empty list.
        if (!fields.empty())
            record.Records(fields);
        typeRecords.push_back(record.Finish());
    }

    std::vector<Bytes> protocolRecords;
    for (const SpProtocol* protocol : manager.Protocols())
    {
        BundleRecord record;
        record.String(protocol->Name);
        record.Integer(protocol->Tag);
        // Without a request, response or confirm the record ends after the tag. Otherwise slot 2
        // is always filled, by an index or a skip, so that what follows lands in slot 3 or 4.
        if (protocol->Request || protocol->Response || protocol->Confirm)
        {
            if (protocol->Request)
                record.Integer(index(protocol->Request->Name));
            else
                record.Skip();
            if (protocol->Response)
                record.Integer(index(protocol->Response->Name));
            else if (protocol->Confirm)
            {
                // Skips the response in slot 3 so that the flag lands in slot 4.
                record.Skip();
                record.Boolean(true);
            }
        }
        protocolRecords.push_back(record.Finish());
    }

    BundleRecord group;
    if (!typeRecords.empty() || !protocolRecords.empty())
    {
        // The type list is slot 0 and needs a skip when there are only protocols. An empty schema
        // leaves the group without slots.
        if (typeRecords.empty())
            group.Skip();
        else
            group.Records(typeRecords);
        if (!protocolRecords.empty())
            group.Records(protocolRecords);
    }
    return group.Finish();
}

std::unique_ptr<SpTypeManager> SpBundle::Load(std::span<const std::uint8_t> bundle, std::string& error)
{
    SpTypeManager& meta = MetaSchema();
    std::optional<SpObject> group = meta.Codec().Decode(meta.GetType("group"), bundle);
    if (!group)
    {
        error = "the binary schema does not decode";
        return nullptr;
    }
    try
    {
        const SpArray& types = SpObject::AsArray(&*group, "type", false);
        // All names are collected before any type is built, because a field may refer to a type
        // further down the list.
        std::vector<std::string> names;
        for (const SpObject& t : types)
            names.push_back(Name(t, "type"));
        // Names become the lookup keys in the manager, where two equal ones could not be told
        // apart. For a, b, a the set holds 2 names against 3 in the list.
        if (std::set<std::string>(names.begin(), names.end()).size() != names.size())
            throw BadBundle{"a type name is repeated"};
        auto manager = std::make_unique<SpTypeManager>();
        for (const SpObject& t : types)
            manager->OnNewType(LoadType(t, types, names));
        // Types are resolved only after all of them are registered, so forward and mutual
        // references work.
        for (const std::string& name : names)
            if (!manager->GetType(name))
                throw BadBundle{fmt::format("type {} does not resolve", name)};
        for (const SpObject& p : SpObject::AsArray(&*group, "protocol", false))
        {
            std::unique_ptr<SpProtocol> protocol = LoadProtocol(p, names);
            // A protocol can be looked up by name and by tag, so neither may occur twice.
            if (manager->GetProtocolByName(protocol->Name) || manager->GetProtocolByTag(protocol->Tag))
                throw BadBundle{fmt::format("protocol {} is repeated", protocol->Name)};
            manager->OnNewProtocol(std::move(protocol));
        }
        return manager;
    }
    catch (const BadBundle& e)
    {
        // Other kinds of exception pass through to the caller. The half-built manager has already
        // been destroyed when control gets here.
        error = e.text;
    }
    return nullptr;
}

std::string SpBundle::Dump(SpTypeManager& manager)
{
    std::string text;
    for (SpType* type : manager.Types())
    {
        // Called for its effect of resolving the field types, which FieldTypeText then prints by
        // their own names.
        manager.GetType(type->Name);
        text += fmt::format(".{} {{\n", type->Name);
        for (const SpField* field : type->OrderedFields())
            text += fmt::format("    {} {} : {}\n", field->Name, field->Tag, FieldTypeText(*field));
        text += "}\n";
    }
    for (const SpProtocol* protocol : manager.Protocols())
    {
        // A line reads like "login 1 { request A response B }"; with neither part nor confirm it
        // is "login 1 { }".
        text += fmt::format("{} {} {{", protocol->Name, protocol->Tag);
        if (protocol->Request)
            text += " request " + protocol->Request->Name;
        if (protocol->Response)
            text += " response " + protocol->Response->Name;
        else if (protocol->Confirm)
            text += " response nil";
        text += " }\n";
    }
    return text;
}
} // namespace hk
