/*
 * Turns one JSON object and its environment overrides into a flat map of checked text values,
 * which the getters then read. Load passes the file's text to LoadText, which parses it, collects
 * the known keys, lays the environment over them, validates each result and only then replaces the
 * stored map. The table in Keys drives all of this: it gives each accepted name its JSON type and
 * its check. Every failure is thrown as a SettingsError, and the values of an earlier load then
 * stay in force.
 */
#include "app/Settings.h"

#include "engine/core/Log.h"
#include "engine/services/Signature.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

namespace hk
{
namespace
{
enum class Kind
{
    // The kind decides which JSON type the file must use for the key; whatever the kind, the value
    // is stored as text.
    Text,
    Integer,
    Object,  // kept as its compact JSON text
    Boolean, // kept as "true" or "false"
};

// An empty result means the value is well formed.
using Check = std::function<std::string(const std::string&)>;

bool AllOf(const std::string& v, int (*pred)(int))
{
    // The lambda takes an unsigned char because the ctype functions are undefined for negative
    // values, which a plain char can give for bytes above 0x7f. Empty text passes, so callers that
    // need content must test the length themselves.
    return std::all_of(v.begin(), v.end(), [pred](unsigned char c) { return pred(c) != 0; });
}

// Builds a check for exactly n characters that all satisfy pred. On failure the result completes
// the sentence "must be ...", for example "16 hexadecimal digits".
Check Length(std::size_t n, int (*pred)(int), const char* what)
{
    return [n, pred, what](const std::string& v)
    { return v.size() == n && AllOf(v, pred) ? std::string() : std::to_string(n) + " " + what; };
}

int IsBase64(int c)
{
    return std::isalnum(c) || c == '+' || c == '/';
}

int IsPrintableAscii(int c)
{
    return c > 0x20 && c < 0x7f;
}

std::string CheckUpdateRoot(const std::string& v)
{
    // The address test comes first, so back() is reached only for text that it accepted.
    if (!IsSecureOrLoopbackUrl(v) || v.back() != '/')
        return "an https address ending in \"/\" (http only to a loopback address)";
    return {};
}

std::string CheckWebPage(const std::string& v)
{
    return v.starts_with("https://") || v.starts_with("http://") ? std::string() : "an http or https address";
}

std::string CheckExtension(const std::string& v)
{
    return v.size() > 1 && v[0] == '.' ? std::string() : "a file-name extension starting with \".\"";
}

std::string CheckPort(const std::string& v)
{
    // Validate has already parsed the text as an int, so atoi sees neither stray characters nor an
    // overflow here.
    int port = std::atoi(v.c_str());
    return port >= 0 && port <= 65535 ? std::string() : "a port number from 0 to 65535";
}

std::string CheckEd25519Key(const std::string& v)
{
    // The decoded size is compared, not the text length; text that does not decode yields an empty
    // result and fails the same way.
    const auto key = engine::Signature::Base64Decode(v);
    return key && key->size() == engine::Signature::PUBLIC_KEY_SIZE ? std::string() : "the base64 text of 32 key bytes";
}

std::string CheckPositive(const std::string& v)
{
    return std::atoll(v.c_str()) > 0 ? std::string() : "a positive number";
}

std::string CheckBoolean(const std::string& v)
{
    return v == "true" || v == "false" ? std::string() : "true or false";
}

std::string AnyText(const std::string&)
{
    return {};
}

// The update panel's texts: language name to text name to text.
std::string CheckUpdateTexts(const std::string& v)
{
    static const char* const languages[] = {"ZH_CN", "ZH_TW", "English"};
    static const char* const texts[] = {"requesting",      "downloading",   "verifying",   "unpacking",
                                        "connectionError", "downloadError", "requestError"};
    const char* shape = "an object of language (ZH_CN, ZH_TW, English) to an object of text name (requesting, "
                        "downloading, verifying, unpacking, connectionError, downloadError, requestError) to text";
    // With exceptions turned off, bad JSON comes back as a discarded value. That can happen
    // because an environment override arrives here as raw text, while a file value was already
    // parsed and dumped.
    const nlohmann::json doc = nlohmann::json::parse(v, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return shape;
    auto known = [](const auto& names, const std::string& name)
    { return std::find(std::begin(names), std::end(names), name) != std::end(names); };
    // Languages and texts may be left out, and even an empty object passes; an unknown name or a
    // value that is not a string rejects the whole setting.
    for (const auto& [language, map] : doc.items())
    {
        if (!known(languages, language) || !map.is_object())
            return shape;
        for (const auto& [name, text] : map.items())
            if (!known(texts, name) || !text.is_string())
                return shape;
    }
    return {};
}

struct KeySpec
{
    const char* name;
    Kind kind;
    Check check;
};

const std::vector<KeySpec>& Keys()
{
    // A key missing from this table is only warned about and never stored, so a new setting needs
    // its entry here. The kind is enforced even beside AnyText: an Integer key still has to parse
    // as an int. The table is built once and not changed afterwards, which keeps the pointers
    // returned by FindKey valid.
    static const std::vector<KeySpec> keys = {
        {"WebUrl", Kind::Text, CheckUpdateRoot},
        {"ExtName", Kind::Text, CheckExtension},
        {"LuaSecretKey", Kind::Text, Length(22, IsBase64, "characters of the base64 alphabet")},
        {"SocketAddress", Kind::Text, AnyText},
        {"SocketPort", Kind::Integer, CheckPort},
        {"ScriptKey", Kind::Text, Length(32, IsPrintableAscii, "ASCII characters")},
        {"ScriptIv", Kind::Text, Length(16, IsPrintableAscii, "ASCII characters")},
        {"PacketUnwrapKey", Kind::Text, Length(16, isxdigit, "hexadecimal digits")},
        {"PacketPublicKey", Kind::Text, Length(192, isxdigit, "hexadecimal digits")},
        {"UserAgreementUrl", Kind::Text, CheckWebPage},
        {"PrivacyPolicyUrl", Kind::Text, CheckWebPage},
        {"UpdateCaBundle", Kind::Text, AnyText},
        {"UpdateListPublicKey", Kind::Text, CheckEd25519Key},
        {"UpdateListMaxBytes", Kind::Integer, CheckPositive},
        {"UpdateRollback", Kind::Boolean, CheckBoolean},
        {"TapTapClientId", Kind::Text, AnyText},
        {"TapTapClientToken", Kind::Text, AnyText},
        // The login behaviour checks the TapTap ids' forms when it starts.
        {"TapTapServerUrl", Kind::Text, AnyText},
        // Desktop runs only: what the stand-in TapTap SDK answers.
        {"TapTapDesktopOpenId", Kind::Text, AnyText},
        {"TapTapDesktopLogin", Kind::Text, AnyText},
        {"TapTapDesktopAntiCode", Kind::Integer, AnyText},
        {"TapTapDesktopAntiMessage", Kind::Text, AnyText},
        {"UpdateTexts", Kind::Object, CheckUpdateTexts},
        {"HeartbeatProto", Kind::Text, AnyText},
    };
    return keys;
}

// The match is exact and case-sensitive; null means that the key is unknown.
const KeySpec* FindKey(std::string_view name)
{
    for (const auto& k : Keys())
        if (name == k.name)
            return &k;
    return nullptr;
}

// The parser's text from its place on: "line L, column C: reason".
std::string ParseProblem(const nlohmann::json::parse_error& e)
{
    // The library puts its own error id before the position; cutting at "line " drops it. Without
    // that word the whole message is kept.
    const std::string what = e.what();
    const auto at = what.find("line ");
    return at == std::string::npos ? what : what.substr(at);
}

// Levenshtein distance, ignoring case: the fewest insertions, deletions and replacements that turn
// a into b. One row of the table is kept and overwritten for each letter of a.
std::size_t EditDistance(std::string_view a, std::string_view b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
    {
        // Holds the previous row's value for column j - 1, which row[j - 1] has already lost by
        // the time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j)
        {
            const std::size_t up = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

// The known key closest to a misspelt one; empty when none is close (a third of its letters).
std::string NearestKey(std::string_view key)
{
    std::string best;
    // The limit is exclusive. The six letters of "WebUlr" give 6 / 3 + 1 = 3, so "WebUrl" at
    // distance 2 is suggested, while a name at distance 3 is not.
    std::size_t bestDistance = key.size() / 3 + 1;
    for (const auto& k : Keys())
    {
        const std::size_t d = EditDistance(key, k.name);
        // Strictly smaller, so among equally close names the first in the table wins.
        if (d < bestDistance)
        {
            best = k.name;
            bestDistance = d;
        }
    }
    return best;
}

// No separator is put between the words of a key: "WebUrl" becomes "HEARTHKIT_WEBURL".
std::string EnvName(const char* key)
{
    std::string env = "HEARTHKIT_";
    for (const char* p = key; *p; ++p)
        env += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return env;
}

std::string Validate(const KeySpec& spec, const std::string& value, const std::string& where)
{
    // This must run before the key's own check, since the number checks convert without looking
    // for errors. The whole text has to be one int: empty text, "80x", " 80" and 3000000000 are
    // all refused, the last because it exceeds 2147483647.
    if (spec.kind == Kind::Integer)
    {
        int parsed = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (ec != std::errc() || end != value.data() + value.size())
            throw SettingsError(where + ": key '" + spec.name + "' must be an integer");
    }
    std::string problem = spec.check(value);
    if (!problem.empty())
        throw SettingsError(where + ": key '" + spec.name + "' must be " + problem);
    return value;
}
} // namespace

Settings& Settings::Instance()
{
    static Settings settings;
    return settings;
}

void Settings::Load(const std::filesystem::path& file)
{
    // Binary mode hands the bytes to the parser without newline translation.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw SettingsError(file.string() + ": cannot read the settings file");
    std::ostringstream text;
    text << in.rdbuf();
    LoadText(text.str(), file.string());
}

void Settings::LoadText(std::string_view jsonText, const std::string& sourceName)
{
    nlohmann::json doc;
    try
    {
        doc = nlohmann::json::parse(jsonText);
    }
    catch (const nlohmann::json::parse_error& e)
    {
        throw SettingsError(sourceName + ": not valid JSON at " + ParseProblem(e));
    }
    if (!doc.is_object())
        throw SettingsError(sourceName + ": not a JSON object");

    // The file's values first, then the environment's in their place, and only then checked:
    // a good override mends a bad file value.
    struct Raw
    {
        std::string text;
        std::string where;
        // A wrong type is only noted here and thrown after the overrides, so an environment value
        // can still replace it.
        const char* wrongType = nullptr; // the JSON type the key needs, when the file's is another
    };
    std::map<std::string, Raw, std::less<>> raw;
    for (const auto& [key, value] : doc.items())
    {
        // Keys that start with an underscore are skipped without a warning, which leaves room for
        // notes inside the file.
        if (key.starts_with("_"))
            continue;
        const KeySpec* spec = FindKey(key);
        if (!spec)
        {
            const std::string near = NearestKey(key);
            engine::Debug::LogWarning("settings: unknown key '" + key + "' in " + sourceName +
                                      (near.empty() ? std::string() : " (did you mean " + near + "?)"));
            continue;
        }
        Raw& entry = raw[key];
        entry.where = sourceName;
        if (spec->kind == Kind::Integer && value.is_number_integer())
            entry.text = std::to_string(value.get<long long>());
        else if (spec->kind == Kind::Text && value.is_string())
            entry.text = value.get<std::string>();
        else if (spec->kind == Kind::Boolean && value.is_boolean())
            entry.text = value.get<bool>() ? "true" : "false";
        else if (spec->kind == Kind::Object && value.is_object())
            entry.text = value.dump();
        else
            entry.wrongType = spec->kind == Kind::Integer   ? "an integer"
                              : spec->kind == Kind::Boolean ? "true or false"
                              : spec->kind == Kind::Object  ? "an object"
                                                            : "a string";
    }
    for (const auto& spec : Keys())
    {
        std::string env = EnvName(spec.name);
        // A variable that is set but empty still overrides the file: it clears a free text setting
        // and makes an integer one fail. The whole entry is replaced, so a type mismatch noted for
        // the file goes with it.
        if (const char* v = std::getenv(env.c_str()))
            raw[spec.name] = {v, "environment " + env, nullptr};
    }
    std::map<std::string, std::string, std::less<>> values;
    // Runs in key order and stops at the first bad value, so one load reports one problem.
    for (const auto& [key, entry] : raw)
    {
        if (entry.wrongType)
            throw SettingsError(entry.where + ": key '" + key + "' must be " + entry.wrongType);
        // FindKey cannot return null here, because only names from the table were put into raw.
        values[key] = Validate(*FindKey(key), entry.text, entry.where);
    }
    // Reached only when every value passed; any throw above leaves the map and the source name as
    // they were.
    m_values = std::move(values);
    m_source = sourceName;
}

bool Settings::Has(std::string_view key) const
{
    // A key whose value is empty text counts as present, here and in Require.
    return m_values.find(key) != m_values.end();
}

std::string Settings::GetString(std::string_view key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? std::string() : it->second;
}

int Settings::GetInt(std::string_view key) const
{
    auto it = m_values.find(key);
    // Meant for Integer keys, whose text was checked at load; text without a leading number reads
    // as 0.
    return it == m_values.end() ? 0 : std::atoi(it->second.c_str());
}

bool Settings::GetBool(std::string_view key, bool fallback) const
{
    auto it = m_values.find(key);
    // Only the exact text "true" reads as true, and the fallback applies to absent keys alone.
    return it == m_values.end() ? fallback : it->second == "true";
}

// The reference points into the stored map, so it must not be kept across a later load or Clear.
const std::string& Settings::Require(std::string_view key) const
{
    auto it = m_values.find(key);
    // Before the first successful load there is no source name, and the message says "settings"
    // instead.
    if (it == m_values.end())
        throw SettingsError((m_source.empty() ? std::string("settings") : m_source) + ": missing required key '" +
                            std::string(key) + "'");
    return it->second;
}

void Settings::Clear()
{
    m_values.clear();
    m_source.clear();
}
} // namespace hk
