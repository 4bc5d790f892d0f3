/*
 * Everything read from JSON here goes through one text form: a member is turned into text by
 * TextOf, then returned as it is or converted to a float. A number 1.5 and a string "1.5"
 * therefore give the same vector component. Text input is parsed first and then handed to the
 * overload that takes a parsed value.
 */
#include "res/JsonUtil.h"

#include "res/ObjectParser.h"

#include <fmt/format.h>

namespace hk
{
namespace
{
float Component(const nlohmann::json* data, const char* name)
{
    if (!data || !data->is_object())
        return 0.0f;
    auto it = data->find(name);
    if (it == data->end())
        return 0.0f;
    const std::string text = JsonUtil::TextOf(*it);
    try
    {
        return ObjectParser::GetConvert<float>(std::string_view(text));
    }
    catch (const ObjectParser::FormatError& e)
    {
        // Only this component falls back to 0; the other two keep their values.
        GameLogger::LogError("ConvertJsonToVector3: member " + std::string(name) + " is " + text + ": " + e.what());
        return 0.0f;
    }
}
} // namespace

bool JsonUtil::IsDataContainkeys(const nlohmann::json& data, std::string& ret, std::span<const std::string> keys)
{
    ret.clear();
    if (keys.empty())
        return false;
    bool all = true;
    for (std::size_t i = 0; i < keys.size(); ++i)
    {
        // For data that is not an object, contains is false, so each key counts as missing.
        if (data.contains(keys[i]))
            continue;
        all = false;
        ret += keys[i];
        if (i + 1 != keys.size())
            ret += ", ";
    }
    return all;
}

bool JsonUtil::IsDataContainkeys(const nlohmann::json& data, std::span<const std::string> keys)
{
    std::string missing;
    return IsDataContainkeys(data, missing, keys);
}

std::string JsonUtil::TryGetValue(const nlohmann::json& data, std::string_view key, std::string_view defaultValue)
{
    // A member that is present but null gives the text "null", not the default.
    if (data.is_object())
        if (auto it = data.find(key); it != data.end())
            return TextOf(*it);
    return std::string(defaultValue);
}

engine::Vector3 JsonUtil::ConvertJsonToVector3(const nlohmann::json* data)
{
    return {Component(data, "x"), Component(data, "y"), Component(data, "z")};
}

engine::Vector3 JsonUtil::ConvertJsonToVector3(std::string_view json)
{
    if (json.empty())
        return {};
    // With exceptions turned off, a syntax error gives a discarded value, which must be checked
    // before use.
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded())
    {
        GameLogger::LogError("ConvertJsonToVector3: malformed JSON: " + std::string(json.substr(0, 200)));
        return {};
    }
    return ConvertJsonToVector3(&parsed);
}

std::string JsonUtil::ConvertVector3ToJsonStr(const engine::Vector3& vec3)
{
    return fmt::format("{{'x':{},'y':{},'z':{}}}", vec3.x, vec3.y, vec3.z);
}

std::string JsonUtil::ConvertVector2ToJsonStr(const engine::Vector2& vec2)
{
    return fmt::format("{{'x':{},'y':{}}}", vec2.x, vec2.y);
}

std::string JsonUtil::TextOf(const nlohmann::json& value)
{
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    return value.is_string() ? value.get<std::string>()
                             : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace hk
