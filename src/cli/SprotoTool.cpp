#include "cli/SprotoTool.h"

#include "cli/QuietLog.h"
#include "engine/core/Log.h"
#include "engine/services/Crypto.h"
#include "net/sproto/SpBundle.h"
#include "net/sproto/SpCodec.h"
#include "net/sproto/SpPacker.h"
#include "net/sproto/SpStream.h"
#include "net/sproto/SpStreamCache.h"
#include "net/sproto/SpTypeManager.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fmt/core.h>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace hk::cli
{
namespace
{
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// A value, schema or input the tool cannot use; its text is the error line.
struct ToolError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Runs one subcommand: its errors become the single error line and status 1.
template <typename Body> int Run(const char* command, Body&& body)
{
    // Two levels of try: the inner handlers run while the QuietLog still exists and can be asked
    // for its last error, and the outer one takes a failure to create the log or one raised inside
    // those handlers.
    try
    {
        QuietLog log;
        try
        {
            body(log);
            return 0;
        }
        catch (const ToolError& e)
        {
            // A ToolError already carries the full message, so the log is not consulted.
            fmt::print(stderr, "hearthkit sproto {}: {}\n", command, e.what());
        }
        catch (const std::exception& e)
        {
            // Other exceptions offer their own text to the log, whose recorded error may say more.
            fmt::print(stderr, "hearthkit sproto {}: {}\n", command, log.LastError(e.what()));
        }
    }
    catch (const std::exception& e)
    {
        fmt::print(stderr, "hearthkit sproto {}: {}\n", command, e.what());
    }
    return 1;
}

// Changes the letters a to f alone; digits pass through toupper unchanged.
std::string UpperHex(std::span<const std::uint8_t> bytes)
{
    std::string hex = engine::Crypto::ToHex(bytes);
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return hex;
}

// Hexadecimal digits in either case; spaces between byte groups are allowed.
Bytes ParseHex(const std::string& text, const std::string& what)
{
    // White space is dropped before the digits are paired, so "0A 1b" and "0 A1B" both give the
    // bytes 0A 1B.
    std::string digits;
    for (char c : text)
    {
        // The cast matters: the character tests are undefined for negative char values, which
        // bytes above 7F may be.
        if (std::isspace(static_cast<unsigned char>(c)))
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw ToolError(fmt::format("{} is not hexadecimal: unexpected '{}'", what, c));
        digits += c;
    }
    if (digits.size() % 2 != 0)
        throw ToolError(fmt::format("{} is not hexadecimal: odd number of digits", what));
    Bytes bytes(digits.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(std::stoi(digits.substr(i * 2, 2), nullptr, 16));
    return bytes;
}

// Strict check: it refuses stray or missing continuation bytes, overlong forms, surrogates and
// code points above 10FFFF. BytesToJson relies on it, because the JSON library throws when it
// dumps a string that is not valid UTF-8.
bool IsValidUtf8(std::span<const std::uint8_t> s)
{
    std::size_t i = 0;
    while (i < s.size())
    {
        const std::uint8_t c = s[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        // The lead byte gives the number of continuation bytes and the top bits of the code point.
        if (c < 0x80)
            extra = 0, cp = c;
        else if ((c & 0xE0) == 0xC0)
            extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0)
            extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0)
            extra = 3, cp = c & 0x07;
        else
            return false;
        // The last continuation byte must still lie inside the data: E2 82 at the very end needs
        // index 2 of a length of 2 and fails.
        if (i + extra >= s.size())
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29
            // = 0xE9.
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // The smallest code point that needs each length, indexed by extra. C0 80 decodes to 0,
        // which is below 0x80, and is refused as overlong.
        static constexpr std::uint32_t MIN_FOR_LENGTH[] = {0, 0x80, 0x800, 0x10000};
        if (cp < MIN_FOR_LENGTH[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Only opening is tested here; an empty file gives an empty string.
    if (!in)
        throw ToolError(fmt::format("cannot read {}", path));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Import reports failure with a null result, and the reason is then taken from the log.
std::unique_ptr<SpTypeManager> LoadSchema(const std::string& path, const QuietLog& log)
{
    const std::string text = ReadFile(path);
    auto manager = SpTypeManager::Import(text);
    if (!manager)
        throw ToolError(fmt::format("{}: {}", path, log.LastError("not a valid schema")));
    return manager;
}

// A record type by full name, or a protocol's request or response record.
const SpType& FindType(SpTypeManager& manager, const std::string& name)
{
    // "Login.request" is first tried as the protocol "Login". If there is no such protocol, the
    // search falls through to the record types, so a record whose own name ends that way can still
    // be found.
    for (const char* part : {".request", ".response"})
    {
        const std::string suffix = part;
        // A name that is nothing but the suffix leaves no protocol name and is skipped.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        if (const SpProtocol* protocol = manager.GetProtocolByName(name.substr(0, name.size() - suffix.size())))
        {
            // A protocol may lack either record, which is an error of its own and does not fall
            // through to the type lookup.
            const SpType* type = suffix == ".request" ? protocol->Request : protocol->Response;
            if (!type)
                throw ToolError(fmt::format("protocol {} has no {}", protocol->Name, suffix.substr(1)));
            return *type;
        }
    }
    const SpType* type = manager.GetType(name);
    // Built-in types are refused: the callers encode and decode whole records. The returned
    // reference is reached through the manager, so callers keep the manager alive while they use
    // it.
    if (!type || type->IsBuildIn())
        throw ToolError(fmt::format("unknown type {}", name));
    return *type;
}

// --- JSON to value ---------------------------------------------------------------------------

SpObject RecordFromJson(const SpType& type, const Json& value, const std::string& path);

Bytes BytesFromJson(const Json& value, const std::string& path)
{
    if (value.is_string())
    {
        // A JSON string gives its UTF-8 bytes, with no terminator.
        const std::string& s = value.get_ref<const std::string&>();
        return Bytes(s.begin(), s.end());
    }
    // The object must hold $hex and nothing else, so that a record given by mistake is not read as
    // bytes.
    if (value.is_object() && value.size() == 1 && value.contains("$hex") && value["$hex"].is_string())
        return ParseHex(value["$hex"].get<std::string>(), path + "'s $hex");
    throw ToolError(fmt::format("{}: expected a string or {{\"$hex\": ...}}, got {}", path, value.type_name()));
}

// Converts one value, or one array element, by the field's declared kind. The path, such as
// "Person.phone[1].number", goes into the error text so that the user can find the place.
SpObject ElementFromJson(const SpField& field, const Json& value, const std::string& path)
{
    // A field whose type was not resolved is treated as a record, so that the Record case can
    // report the missing type by its name.
    const SpTypeKind kind = field.Type ? field.Type->Kind() : SpTypeKind::Record;
    auto fail = [&](const char* expected)
    { return ToolError(fmt::format("{}: expected {}, got {}", path, expected, value.type_name())); };
    switch (kind)
    {
    case SpTypeKind::Integer:
        // An integer field with declared decimals accepts fractions; the value is handed on as a
        // double, and scaling is not done here.
        if (field.Decimal >= 0)
        {
            if (!value.is_number())
                throw fail("a number");
            return SpObject(value.get<double>());
        }
        // The JSON parser stores non-negative integers as unsigned, so 5 comes through here and -5
        // goes on to the signed case below.
        if (value.is_number_unsigned())
        {
            // 9223372036854775807 still fits; one more would turn negative in the cast.
            if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                throw ToolError(fmt::format("{}: {} is out of the 64-bit integer range", path, value.dump()));
            return SpObject(static_cast<std::int64_t>(value.get<std::uint64_t>()));
        }
        // A number written as 1.0 is a floating-point value to the parser and is refused.
        if (!value.is_number_integer())
            throw fail("an integer");
        return SpObject(value.get<std::int64_t>());
    case SpTypeKind::Boolean:
        if (!value.is_boolean())
            throw fail("a boolean");
        return SpObject(value.get<bool>());
    case SpTypeKind::Double:
        if (!value.is_number())
            throw fail("a number");
        return SpObject(value.get<double>());
    case SpTypeKind::String:
    // Both kinds take the same forms, so a string field may also be given as $hex.
    case SpTypeKind::Binary:
        return SpObject(BytesFromJson(value, path));
    case SpTypeKind::Record:
        if (!field.Type)
            throw ToolError(fmt::format("{}: type {} is not defined", path, field.TypeName));
        return RecordFromJson(*field.Type, value, path);
    }
    throw fail("a value");
}

// Builds the table by field name and calls itself through ElementFromJson for nested records.
SpObject RecordFromJson(const SpType& type, const Json& value, const std::string& path)
{
    if (!value.is_object())
        throw ToolError(fmt::format("{}: expected an object of type {}, got {}", path, type.Name, value.type_name()));
    SpTable table;
    for (const auto& [key, item] : value.items())
    {
        // An unknown key is an error, so a misspelt field is not dropped in silence. The test
        // comes before the null check, so it also applies to keys set to null.
        const SpField* field = type.GetFieldByName(key);
        const std::string at = path + "." + key;
        if (!field)
            throw ToolError(fmt::format("{}: type {} has no field {}", at, type.Name, key));
        // Null means that the field is absent.
        if (item.is_null())
            continue;
        if (!field->IsArray)
        {
            table.emplace(key, ElementFromJson(*field, item, at));
            continue;
        }
        if (!item.is_array())
            throw ToolError(fmt::format("{}: expected an array, got {}", at, item.type_name()));
        SpArray elements;
        // Null is not skipped inside an array, where it would shift the later elements;
        // ElementFromJson refuses it as a wrong type.
        for (std::size_t i = 0; i < item.size(); ++i)
            elements.push_back(ElementFromJson(*field, item[i], fmt::format("{}[{}]", at, i)));
        table.emplace(key, SpObject(std::move(elements)));
    }
    return SpObject(std::move(table));
}

// --- value to JSON ---------------------------------------------------------------------------

Json BytesToJson(std::span<const std::uint8_t> bytes)
{
    // The content decides, not the declared type: a binary field that happens to be valid UTF-8 is
    // shown as text. Empty data gives an empty string.
    if (IsValidUtf8(bytes))
        return Json(std::string(bytes.begin(), bytes.end()));
    // BytesFromJson accepts this object, so decoded output can be given to encode again.
    return Json{{"$hex", engine::Crypto::ToHex(bytes)}};
}

// Asks the value for its own kind, without the schema, and recurses through records and arrays.
Json ToJson(const SpObject& value)
{
    if (const SpDict* dict = value.AsSpDict())
    {
        Json out = Json::object();
        // Keys and values are paired by position, and a value without a key is left out. Null
        // values are absent fields and are left out as well.
        for (std::size_t i = 0; i < dict->values.size() && dict->keys && i < dict->keys->size(); ++i)
            if (!dict->values[i].IsNull())
                out[(*dict->keys)[i]] = ToJson(dict->values[i]);
        return out;
    }
    if (const SpTable* table = value.AsTable())
    {
        Json out = Json::object();
        for (const auto& [key, item] : *table)
            if (!item.IsNull())
                out[key] = ToJson(item);
        return out;
    }
    if (const SpArray* array = value.AsArray())
    {
        Json out = Json::array();
        // Null elements stay in as null, which keeps the positions of the others.
        for (const SpObject& item : *array)
            out.push_back(ToJson(item));
        return out;
    }
    if (value.IsBoolean())
        return value.AsBoolean();
    // Both integer widths are read through the wider type.
    if (value.IsInt() || value.IsLong())
        return value.AsLong();
    if (value.IsDouble())
        return value.AsDouble();
    if (value.IsString())
    {
        const std::string& s = value.AsString();
        return BytesToJson({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    }
    if (value.IsBytes())
        return BytesToJson(value.AsBytes());
    return nullptr;
}

// --- packing ---------------------------------------------------------------------------------

Bytes Pack(std::span<const std::uint8_t> data)
{
    // The buffer is made for the worst case first and then cut to the length that Pack reports.
    Bytes out(SpPacker::PackBound(data.size()));
    out.resize(SpPacker::Pack(data, out.data()));
    return out;
}

Bytes Unpack(std::span<const std::uint8_t> data, const QuietLog& log)
{
    SpStream input(data);
    std::unique_ptr<SpStream> unpacked = SpPacker::Unpack(input);
    if (!unpacked)
        throw ToolError(log.LastError("the packed data does not unpack"));
    // The bytes are copied before Collect takes the stream away, because the view refers to the
    // stream's own data.
    const auto bytes = unpacked->Remaining();
    Bytes out(bytes.begin(), bytes.end());
    SpStreamCache::Collect(std::move(unpacked));
    return out;
}

} // namespace

int SprotoEncode(const SprotoOptions& options)
{
    return Run("encode",
               [&](const QuietLog& log)
               {
                   auto manager = LoadSchema(options.schemaFile, log);
                   const SpType& type = FindType(*manager, options.type);
                   Json value;
                   try
                   {
                       // Parsing has its own handler so that the message says that the value is at
                       // fault, not the schema.
                       value = Json::parse(options.input);
                   }
                   catch (const Json::parse_error& e)
                   {
                       throw ToolError(fmt::format("the value is not JSON: {}", e.what()));
                   }
                   const SpObject object = RecordFromJson(type, value, type.Name);
                   std::unique_ptr<SpStream> stream = manager->Codec().Encode(&type, object);
                   if (!stream)
                       throw ToolError(log.LastError("the value does not encode"));
                   const auto bytes = stream->Remaining();
                   // The packed bytes are a temporary that lives until the end of this statement,
                   // so the span to them holds during the call.
                   fmt::print("{}\n", UpperHex(options.packed ? std::span<const std::uint8_t>(Pack(bytes)) : bytes));
               });
}

int SprotoDecode(const SprotoOptions& options)
{
    return Run("decode",
               [&](const QuietLog& log)
               {
                   auto manager = LoadSchema(options.schemaFile, log);
                   const SpType& type = FindType(*manager, options.type);
                   Bytes bytes = ParseHex(options.input, "the data");
                   // Packing wraps the encoded record, so it must come off before the codec sees
                   // the bytes.
                   if (options.packed)
                       bytes = Unpack(bytes, log);
                   std::optional<SpObject> value = manager->Codec().Decode(&type, bytes);
                   if (!value)
                       throw ToolError(log.LastError("the data does not decode"));
                   fmt::print("{}\n", ToJson(*value).dump());
               });
}

// Works on plain bytes and needs no schema, like SprotoUnpack.
int SprotoPack(const SprotoOptions& options)
{
    return Run("pack",
               [&](const QuietLog&) { fmt::print("{}\n", UpperHex(Pack(ParseHex(options.input, "the data")))); });
}

int SprotoUnpack(const SprotoOptions& options)
{
    return Run("unpack", [&](const QuietLog& log)
               { fmt::print("{}\n", UpperHex(Unpack(ParseHex(options.input, "the data"), log))); });
}

int SprotoDump(const SprotoOptions& options)
{
    return Run("dump",
               [&](const QuietLog& log)
               {
                   auto manager = LoadSchema(options.schemaFile, log);
                   fmt::print("{}", SpBundle::Dump(*manager));
               });
}

int SprotoCompile(const SprotoOptions& options)
{
    return Run("compile",
               [&](const QuietLog& log)
               {
                   auto manager = LoadSchema(options.schemaFile, log);
                   Bytes bundle;
                   try
                   {
                       bundle = SpBundle::Compile(*manager);
                   }
                   catch (const std::invalid_argument& e)
                   {
                       throw ToolError(e.what());
                   }
                   // Written beside the target and renamed over it: never a half-written schema.
                   const std::string temp = options.outFile + ".tmp";
                   std::ofstream out(temp, std::ios::binary | std::ios::trunc);
                   out.write(reinterpret_cast<const char*>(bundle.data()), static_cast<std::streamsize>(bundle.size()));
                   out.close();
                   std::error_code ec;
                   if (out)
                       std::filesystem::rename(temp, options.outFile, ec);
                   if (!out || ec)
                   {
                       std::filesystem::remove(temp, ec);
                       throw ToolError(fmt::format("cannot write {}", options.outFile));
                   }
               });
}
} // namespace hk::cli
