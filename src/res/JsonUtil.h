#pragma once
// Conversions between JSON data and vectors, and a key-presence check. Nothing here throws:
// malformed JSON is logged and gives the documented empty result.

#include "app/GameLogger.h"
#include "engine/core/Math.h"

#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk
{
class JsonUtil
{
public:
    // `ret` receives the keys missing from `data`, each followed by ", " unless it is the last
    // of `keys`. True when none is missing; false when `keys` is empty.
    static bool IsDataContainkeys(const nlohmann::json& data, std::string& ret, std::span<const std::string> keys);
    static bool IsDataContainkeys(const nlohmann::json& data, std::span<const std::string> keys);
    // The member's text form (a string as it is, anything else as compact JSON), or the default.
    static std::string TryGetValue(const nlohmann::json& data, std::string_view key, std::string_view defaultValue);

    // Members "x", "y", "z" read as decimal numbers from their text form; a missing member, or
    // no data, gives 0.
    static engine::Vector3 ConvertJsonToVector3(const nlohmann::json* data);
    // The zero vector for an empty text.
    static engine::Vector3 ConvertJsonToVector3(std::string_view json);
    // "{'x':1,'y':2,'z':3}" with each number in its shortest form.
    static std::string ConvertVector3ToJsonStr(const engine::Vector3& vec3);
    static std::string ConvertVector2ToJsonStr(const engine::Vector2& vec2);

    // The JSON array as a list of T; empty for an empty text, and, with a message, for a text
    // that is no JSON array of T.
    template <class T> static std::vector<T> ConvetJsonToList(std::string_view json);

    // The text form used by TryGetValue.
    static std::string TextOf(const nlohmann::json& value);
};

template <class T> std::vector<T> JsonUtil::ConvetJsonToList(std::string_view json)
{
    if (json.empty())
        return {};
    nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    if (!parsed.is_array())
    {
        GameLogger::LogError("ConvetJsonToList: not a JSON list: " + std::string(json.substr(0, 200)));
        return {};
    }
    try
    {
        return parsed.get<std::vector<T>>();
    }
    catch (const nlohmann::json::exception& e)
    {
        GameLogger::LogError("ConvetJsonToList: " + std::string(e.what()));
        return {};
    }
}
} // namespace hk
