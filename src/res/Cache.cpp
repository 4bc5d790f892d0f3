/*
 * Keeps text in PlayerPrefs, either as given or as a JSON list stored as one string. JsonGet and
 * JsonSet parse the whole list through ReadList on each call and hold nothing between calls, so a
 * change made by Set under the same key is seen at once.
 */
#include "res/Cache.h"

#include "app/GameLogger.h"
#include "engine/services/PlayerPrefs.h"
#include "res/JsonUtil.h"

#include <nlohmann/json.hpp>
#include <optional>

namespace hk
{
namespace
{
constexpr const char* EMPTY_LIST = "[]";

// The list under `cacheKey`: "[]" when nothing is stored, none when the stored text is no JSON
// list (a text that does not start with "[", or one that is not valid JSON).
std::optional<nlohmann::json> ReadList(const std::string& cacheKey)
{
    const std::string text = engine::PlayerPrefs::GetString(cacheKey, EMPTY_LIST);
    // The bracket must be the very first character: a list with a space before it counts as no
    // list, and this case is not logged.
    if (!text.starts_with('['))
        return std::nullopt;
    // The last argument turns exceptions off, so bad text comes back as a discarded value.
    nlohmann::json list = nlohmann::json::parse(text, nullptr, false);
    if (list.is_discarded())
    {
        GameLogger::LogError("Cache: the list under " + cacheKey + " is not valid JSON");
        return std::nullopt;
    }
    return list;
}
} // namespace

std::string Cache::Get(const std::string& cacheKey, const std::string& defaultValue)
{
    return engine::PlayerPrefs::GetString(cacheKey, defaultValue);
}

void Cache::Set(const std::string& cacheKey, const std::string& value)
{
    engine::PlayerPrefs::SetString(cacheKey, value);
}

std::string Cache::JsonGet(const std::string& cacheKey, const std::string& jsonKey, const std::string& defaultValue)
{
    std::optional<nlohmann::json> list = ReadList(cacheKey);
    if (!list)
    {
        JsonClear(cacheKey);
        return defaultValue;
    }
    for (const nlohmann::json& element : *list)
        if (element.is_object())
            if (auto it = element.find(jsonKey); it != element.end())
                return JsonUtil::TextOf(*it);
    return defaultValue;
}

void Cache::JsonSet(const std::string& cacheKey, const std::string& jsonKey, const std::string& value)
{
    nlohmann::json list = ReadList(cacheKey).value_or(nlohmann::json::array());
    bool found = false;
    for (nlohmann::json& element : list)
        if (element.is_object() && element.contains(jsonKey))
        {
            element[jsonKey] = value;
            found = true;
            // Stopping at the first match agrees with JsonGet, which also reads the first; later
            // elements with the same member stay unchanged.
            break;
        }
    if (!found)
        list.push_back(nlohmann::json::object({{jsonKey, value}}));
    // By default dump throws on bytes that are not valid UTF-8; this handler writes a replacement
    // character instead.
    engine::PlayerPrefs::SetString(cacheKey, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Cache::JsonClear(const std::string& cacheKey)
{
    engine::PlayerPrefs::SetString(cacheKey, EMPTY_LIST);
}
} // namespace hk
