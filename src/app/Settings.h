#pragma once
// Deployment settings: one JSON object in the package's settings.json, each key overridable
// for development by the environment variable HEARTHKIT_<KEY IN UPPER CASE>. No key has a
// built-in value; a key that the running mode needs and lacks is a start-up error naming it.

#include "engine/services/HttpUrl.h"

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hk
{
class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Settings
{
public:
    static Settings& Instance();

    // Reads the file and the environment overrides; throws SettingsError naming the file
    // and the key that is malformed. Unknown keys are reported once as warnings.
    void Load(const std::filesystem::path& file);
    void LoadText(std::string_view jsonText, const std::string& sourceName);

    bool Has(std::string_view key) const;
    // Empty or 0 when the key is absent. An object value reads as its compact JSON text.
    std::string GetString(std::string_view key) const;
    int GetInt(std::string_view key) const;
    // `fallback` when the key is absent.
    bool GetBool(std::string_view key, bool fallback) const;
    // The value of a key the caller cannot work without; throws SettingsError when absent.
    const std::string& Require(std::string_view key) const;

    const std::string& source() const { return m_source; }
    void Clear();

private:
    std::map<std::string, std::string, std::less<>> m_values; // ints kept in decimal text
    std::string m_source;
};

// https anywhere, or http to a loopback address only.
using engine::IsSecureOrLoopbackUrl;
} // namespace hk
