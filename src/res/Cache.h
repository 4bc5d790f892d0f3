#pragma once
// A small local key/value store on the persistent preferences store: plain text under a key,
// and, under one key, a JSON list of one-member objects read and updated by name
// ([{"a":"1"},{"b":"2"}]). A stored text that is no JSON list is no list: reading it resets the
// key to "[]", writing starts a new list. Main thread only.

#include <string>

namespace hk
{
class Cache
{
public:
    static std::string Get(const std::string& cacheKey, const std::string& defaultValue);
    static void Set(const std::string& cacheKey, const std::string& value);

    // The text form of the first list element's member `jsonKey`, or `defaultValue`.
    static std::string JsonGet(const std::string& cacheKey, const std::string& jsonKey,
                               const std::string& defaultValue);
    // Sets the member in the first element that has it, or appends {jsonKey: value}.
    static void JsonSet(const std::string& cacheKey, const std::string& jsonKey, const std::string& value);
    static void JsonClear(const std::string& cacheKey);
};
} // namespace hk
