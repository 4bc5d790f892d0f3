#include "SprotoTestUtil.h"

#include "net/sproto/SpStream.h"
#include "net/sproto/SpType.h"
#include "support/TestSupport.h"

#include <cstdlib>
#include <stdexcept>

namespace hk::test
{
namespace
{
bool IsUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size())
    {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        if (c >= 0x80)
        {
            if ((c >> 5) == 6)
                extra = 1;
            else if ((c >> 4) == 14)
                extra = 2;
            else if ((c >> 3) == 30)
                extra = 3;
            else
                return false;
        }
        if (s.size() - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += extra + 1;
    }
    return true;
}

nlohmann::json ByteText(const std::string& bytes)
{
    if (IsUtf8(bytes))
        return bytes;
    return {{"$hex", ToHex(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))}};
}

std::string JsonBytes(const nlohmann::json& v)
{
    if (v.is_object())
    {
        const auto bytes = FromHex(v.at("$hex").get<std::string>());
        return std::string(bytes.begin(), bytes.end());
    }
    return v.get<std::string>();
}

SpObject Element(const SpField& f, const nlohmann::json& v)
{
    switch (f.Type->Kind())
    {
    case SpTypeKind::Integer:
        if (f.Decimal >= 0 || v.is_number_float())
            return SpObject(v.get<double>());
        return SpObject(v.get<std::int64_t>());
    case SpTypeKind::Double:
        return SpObject(v.get<double>());
    case SpTypeKind::Boolean:
        return SpObject(v.get<bool>());
    case SpTypeKind::String:
        return SpObject(JsonBytes(v));
    case SpTypeKind::Binary:
    {
        const std::string bytes = JsonBytes(v);
        return SpObject(SpBytes(bytes.begin(), bytes.end()));
    }
    case SpTypeKind::Record:
        return FromJson(*f.Type, v);
    }
    return SpObject();
}
} // namespace

std::vector<std::uint8_t> FromHex(const std::string& hex)
{
    const std::string digits = Compact(hex);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Compact(const std::string& hex)
{
    std::string digits;
    for (char c : hex)
        if (c != ' ')
            digits += c;
    return digits;
}

std::string ToHex(std::span<const std::uint8_t> bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t b : bytes)
    {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string StreamHex(const SpStream& stream)
{
    return ToHex(
        stream.Buffer().subspan(static_cast<std::size_t>(stream.Offset()), static_cast<std::size_t>(stream.Length())));
}

nlohmann::json LoadVectors()
{
    const char* dir = std::getenv("HK_TEST_DATA");
    if (!dir)
        throw std::runtime_error("HK_TEST_DATA is not set");
    return nlohmann::json::parse(ReadFile(std::string(dir) + "/sproto-vectors.json"));
}

SpObject FromJson(const SpType& type, const nlohmann::json& value)
{
    SpObject obj(ArgType::Table);
    for (const auto& [key, v] : value.items())
    {
        const SpField* f = type.GetFieldByName(key);
        if (!f)
            throw std::runtime_error("no field " + key + " in " + type.Name);
        if (!f->IsArray)
        {
            obj.Insert(key, Element(*f, v));
            continue;
        }
        SpObject array(ArgType::Array);
        for (const auto& e : v)
            array.Append(Element(*f, e));
        obj.Insert(key, std::move(array));
    }
    return obj;
}

nlohmann::json ToJson(const SpObject& obj)
{
    switch (obj.Type())
    {
    case ArgType::Table:
    {
        nlohmann::json out = nlohmann::json::object();
        if (const SpDict* dict = obj.AsSpDict())
        {
            for (std::size_t i = 0; i < dict->values.size(); ++i)
                if (!dict->values[i].IsNull())
                    out[(*dict->keys)[i]] = ToJson(dict->values[i]);
        }
        else
            for (const auto& [key, v] : *obj.AsTable())
                if (!v.IsNull())
                    out[key] = ToJson(v);
        return out;
    }
    case ArgType::Array:
    {
        nlohmann::json out = nlohmann::json::array();
        for (const SpObject& e : *obj.AsArray())
            out.push_back(ToJson(e));
        return out;
    }
    case ArgType::Boolean:
        return obj.AsBoolean();
    case ArgType::String:
        return ByteText(obj.AsString());
    case ArgType::Int:
    case ArgType::Long:
        return obj.AsLong();
    case ArgType::Bytes:
        return ByteText(std::string(obj.AsBytes().begin(), obj.AsBytes().end()));
    case ArgType::Double:
        return obj.AsDouble();
    case ArgType::Null:
        break;
    }
    return nullptr;
}

std::string Dump(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace hk::test
