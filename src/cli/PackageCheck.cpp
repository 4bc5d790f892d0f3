/*
 * Checks a package folder without running it and gathers the problems as lines of text, so one
 * pass reports as much as it can. Checker visits settings, scene, version, configuration archive,
 * update panel and scripts in turn; a part that cannot be read is reported and the next one still
 * runs. Settings come first because the script archive check takes its cipher keys from them. The
 * checks borrow the process-wide Settings and AESEncrypt state and clear it after use. An empty
 * list means that no problem was found.
 */
#include "cli/PackageCheck.h"

#include "app/Settings.h"
#include "cli/QuietLog.h"
#include "engine/assets/AssetBundle.h"
#include "platform/AESEncrypt.h"
#include "res/AssetBundleMgr.h"
#include "script/binding/LuaApi.h"

#include <cstdio>
#include <fmt/format.h>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <sstream>

namespace hk::cli
{
namespace fs = std::filesystem;

namespace
{
// The scene objects the start-up and the panel manager look up by name.
const char* const REQUIRED_OBJECTS[] = {"UICamera",  "Canvas",  "TopPanel",  "WindowPanel",
                                        "GamePanel", "BgPanel", "AdsManager"};
// Settings every run needs: the network client's cipher, the hot update, the consent screen.
const char* const REQUIRED_SETTINGS[] = {"WebUrl", "PacketUnwrapKey", "PacketPublicKey", "UserAgreementUrl",
                                         "PrivacyPolicyUrl"};
// Prepended to script names to form their entry names in the script archive; UPDATE_PANEL is
// likewise joined to AssetBundleMgr::ASSET_ROOT.
const char* const SCRIPT_PREFIX = "Assets/luabundle/";
const char* const UPDATE_PANEL = "BaseRes/HotUpdatePanel.prefab";

// Nothing means the file could not be opened; an empty file gives an empty text.
std::optional<std::string> ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Holds the state of one check: the problems so far, plus what one step collects for later tests.
// Run moves the problem list out, so an object serves for a single run.
class Checker
{
public:
    explicit Checker(fs::path package) : m_package(std::move(package)) {}

    std::vector<std::string> Run()
    {
        CheckSettings();
        CheckScene();
        CheckVersion();
        CheckConfigArchive();
        CheckUpdatePanel();
        CheckScripts();
        return std::move(m_problems);
    }

private:
    void Problem(const std::string& where, const std::string& what) { m_problems.push_back(where + ": " + what); }
    // Names files in messages relative to the package, such as
    // "StreamingAssets/res/baseres.bundle". The comparison is purely textual, which is why
    // CheckPackage passes an absolute, normalised path.
    std::string Rel(const fs::path& p) const { return p.lexically_relative(m_package).generic_string(); }

    // Gives an object or nothing, and has reported the reason when it gives nothing, so callers
    // just return.
    std::optional<nlohmann::json> ReadJson(const fs::path& file)
    {
        std::optional<std::string> text = ReadText(file);
        if (!text)
        {
            Problem(Rel(file), "missing");
            return std::nullopt;
        }
        // With exceptions turned off, malformed text yields a discarded value instead of a throw.
        nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
        if (doc.is_discarded() || !doc.is_object())
        {
            Problem(Rel(file), "not a JSON object");
            return std::nullopt;
        }
        return doc;
    }

    // Each key is checked on its own, so that one malformed key does not hide the others.
    void CheckSettings()
    {
        std::optional<nlohmann::json> doc = ReadJson(m_package / "settings.json");
        if (!doc)
            return;
        for (const auto& [key, value] : doc->items())
        {
            try
            {
                // Runs the real settings loader on a document holding just this key, so the check
                // accepts and refuses values by the same rules as the program.
                Settings::Instance().LoadText(nlohmann::json{{key, value}}.dump(), "settings.json");
            }
            catch (const SettingsError& e)
            {
                m_problems.push_back(e.what());
            }
        }
        // The instance is shared by the whole process; the values loaded for the test must not
        // outlive it.
        Settings::Instance().Clear();
        for (const char* key : REQUIRED_SETTINGS)
            if (!doc->contains(key))
                Problem("settings.json", fmt::format("missing required key '{}'", key));
        // Kept even when some keys were refused; CheckScriptArchive therefore handles malformed
        // key values itself.
        m_settings = *doc;
    }

    // Walks an object and its children depth first, noting names and component types. Entries of
    // an unexpected shape are passed over, and each member is tested with contains first because
    // operator[] on a constant object must not be given an absent key.
    void CollectScene(const nlohmann::json& object)
    {
        if (!object.is_object())
            return;
        if (object.contains("name") && object["name"].is_string())
            m_objects.insert(object["name"].get<std::string>());
        if (object.contains("components") && object["components"].is_array())
            for (const nlohmann::json& c : object["components"])
                if (c.is_object() && c.contains("type") && c["type"].is_string())
                    m_components.insert(c["type"].get<std::string>());
        if (object.contains("children") && object["children"].is_array())
            for (const nlohmann::json& child : object["children"])
                CollectScene(child);
    }

    // Collects from the whole tree before testing, so a required object or component may sit at
    // any depth and in any order.
    void CheckScene()
    {
        std::optional<nlohmann::json> doc = ReadJson(m_package / "scene.json");
        if (!doc)
            return;
        if (!doc->contains("objects") || !(*doc)["objects"].is_array())
        {
            Problem("scene.json", "no \"objects\" list");
            return;
        }
        for (const nlohmann::json& object : (*doc)["objects"])
            CollectScene(object);
        for (const char* name : REQUIRED_OBJECTS)
            if (!m_objects.contains(name))
                Problem("scene.json", fmt::format("no object named \"{}\"", name));
        if (!m_components.contains("StartUp"))
            Problem("scene.json", "no object carries the StartUp component: nothing would start");
        if (!m_components.contains("Privacy"))
            Problem("scene.json", "no object carries the Privacy component (the consent screen)");
    }

    void CheckVersion()
    {
        std::optional<nlohmann::json> doc = ReadJson(m_package / "Resources" / "version.json");
        if (!doc)
            return;
        static const std::regex VERSION(R"(\d+(\.\d+)*)");
        for (const char* key : {"app_version", "res_version"})
            if (!doc->contains(key) || !(*doc)[key].is_string() ||
                !std::regex_match((*doc)[key].get<std::string>(), VERSION))
                Problem("Resources/version.json",
                        fmt::format("\"{}\" must be a version text such as \"1.0.0.0\"", key));
    }

    // A table must parse; `required` tables must be present with at least one item.
    void CheckTable(engine::AssetBundle& bundle, const std::string& archive, const std::string& table, bool required)
    {
        // An absent optional table is fine, but one that is present must still parse.
        std::optional<std::string> text = bundle.ReadEntry(table);
        if (!text)
        {
            if (required)
                Problem(archive, fmt::format("no table \"{}\"", table));
            return;
        }
        pugi::xml_document doc;
        pugi::xml_parse_result parsed = doc.load_string(text->c_str());
        if (!parsed)
        {
            Problem(archive, fmt::format("table \"{}\" is not well-formed XML: {} at offset {}", table,
                                         parsed.description(), parsed.offset));
            return;
        }
        // Looks for item elements at any depth; an optional table may be empty.
        if (required && doc.select_nodes("//item").empty())
            Problem(archive, fmt::format("table \"{}\" has no item element", table));
    }

    void CheckConfigArchive()
    {
        const fs::path file = m_package / "StreamingAssets" / "res" / "normal_cfg.bundle";
        if (!fs::is_regular_file(file))
        {
            Problem(Rel(file), "missing (the configuration archive)");
            return;
        }
        // A null result is how the loader reports a file it cannot read, so it is tested before
        // the tables are.
        std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(file.string());
        if (!bundle)
        {
            Problem(Rel(file), "not a readable archive");
            return;
        }
        // The first two tables are required; the last two are checked only if they are there.
        CheckTable(*bundle, Rel(file), "resources", true);
        CheckTable(*bundle, Rel(file), "sprite2atlas.bytes", true);
        CheckTable(*bundle, Rel(file), "audioConfig", false);
        CheckTable(*bundle, Rel(file), "i18nAppStrings", false);
    }

    // The update panel shows before anything else can: without its template nothing starts.
    void CheckUpdatePanel()
    {
        const fs::path file = m_package / "StreamingAssets" / "res" / "baseres.bundle";
        // A missing file, an unreadable archive and an archive without the template all lead to
        // the same report, since the panel is unavailable in each case.
        std::shared_ptr<engine::AssetBundle> bundle =
            fs::is_regular_file(file) ? engine::AssetBundle::LoadFromFile(file.string()) : nullptr;
        if (!bundle || !bundle->Contains(std::string(AssetBundleMgr::ASSET_ROOT) + UPDATE_PANEL))
            Problem(Rel(file), fmt::format("no {} (the update panel's template)", UPDATE_PANEL));
    }

    // Plain scripts (editor mode) and the script archive (device mode), whichever are there.
    void CheckScripts()
    {
        const fs::path plain = m_package / "Hearthkit" / "Lua";
        const fs::path archive = m_package / "StreamingAssets" / "res" / "lua.bundle";
        const bool hasPlain = fs::is_directory(plain);
        const bool hasArchive = fs::is_regular_file(archive);
        // One form is enough. When both are present each is checked in full, because a run reads
        // only one of them.
        if (!hasPlain && !hasArchive)
        {
            Problem(Rel(plain), "no scripts: neither this folder nor StreamingAssets/res/lua.bundle is there");
            return;
        }
        if (hasPlain)
            CheckScriptSet(Rel(plain),
                           [&](const std::string& name) -> std::optional<std::string>
                           {
                               // Tries the name as listed and then with ".lua" added, so a list
                               // line "Main" finds Main.lua.
                               for (const fs::path& p : {plain / name, plain / (name + ".lua")})
                                   if (fs::is_regular_file(p))
                                       return ReadText(p);
                               return std::nullopt;
                           });
        if (hasArchive)
            CheckScriptArchive(archive);
    }

    void CheckScriptArchive(const fs::path& file)
    {
        std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(file.string());
        if (!bundle)
        {
            Problem(Rel(file), "not a readable archive");
            return;
        }
        // Asked for only here and not among the required settings, because a package with plain
        // scripts alone does not need them for this check.
        if (!m_settings.contains("ScriptKey") || !m_settings.contains("ScriptIv"))
        {
            Problem("settings.json", "the script archive needs the keys 'ScriptKey' and 'ScriptIv' (device mode)");
            return;
        }
        try
        {
            // A value that is not a string throws from get and ends in the same handler as a key
            // that Configure refuses.
            AESEncrypt::Configure(m_settings["ScriptKey"].get<std::string>(),
                                  m_settings["ScriptIv"].get<std::string>());
        }
        catch (const std::exception&)
        {
            return; // the settings check reported the malformed key
        }
        CheckScriptSet(Rel(file),
                       [&](const std::string& name) -> std::optional<std::string>
                       {
                           // The list may name scripts with or without the extension: "Main.lua"
                           // is found as "Main.lua.bytes" on the first try, "Main" as "Main.bytes"
                           // or else "Main.lua.bytes".
                           for (const std::string& entry : {name + ".bytes", name + ".lua.bytes"})
                               if (std::optional<std::string> stored = bundle->ReadEntry(SCRIPT_PREFIX + entry))
                               {
                                   try
                                   {
                                       return AESEncrypt::Decrypt(std::string_view(*stored));
                                   }
                                   catch (const std::exception&)
                                   {
                                       Problem(Rel(file), entry + " cannot be deciphered with the settings' ScriptKey");
                                       // Empty text and not nothing: the entry exists, so
                                       // CheckScriptSet must not also report it as missing.
                                       return std::string();
                                   }
                               }
                           return std::nullopt;
                       });
        // Drops the package's cipher key from the shared AESEncrypt state once the scripts are
        // read.
        AESEncrypt::Reset();
    }

    // Shared by both forms of scripts: `read` maps a listed name to its plain source, or to
    // nothing when there is no such script. Each listed script is compiled, then their joined text
    // is searched for the entry points.
    template <class Read> void CheckScriptSet(const std::string& where, Read read)
    {
        std::optional<std::string> list = read("LuaFileList.lua");
        if (!list)
        {
            Problem(where, "no LuaFileList.lua");
            return;
        }
        std::string all;
        std::istringstream lines(*list);
        std::string name;
        // A bare state without libraries is enough, because scripts are compiled here and never
        // run.
        lua_State* L = luaL_newstate();
        while (std::getline(lines, name))
        {
            // getline leaves the carriage return of a CRLF list, which would otherwise become part
            // of the name.
            if (!name.empty() && name.back() == '\r')
                name.pop_back();
            // Blank lines and Lua comment lines in the list name no script.
            if (name.empty() || name.starts_with("--"))
                continue;
            std::optional<std::string> source = read(name);
            if (!source)
            {
                Problem(where, fmt::format("LuaFileList.lua names \"{}\", which is not there", name));
                continue;
            }
            // The leading '@' makes Lua treat the name as a file name, so messages read like
            // "Main.lua:12:". Loading leaves either the compiled chunk or the error text on the
            // stack.
            if (luaL_loadbuffer(L, source->data(), source->size(), ("@" + name).c_str()) != 0)
                Problem(where, fmt::format("{} does not compile: {}", name, lua_tostring(L, -1)));
            // Removes the chunk or message, so the stack does not grow with the length of the
            // list.
            lua_settop(L, 0);
            // Added even when the script failed to compile, so its entry points are not reported
            // as missing as well. The line break keeps the end of one script from running into the
            // start of the next.
            all += *source + "\n";
        }
        lua_close(L);
        // The entry points are found by their text; a script may define them in several ways.
        for (const auto& [table, field] : {std::pair{"Network", "OnInit"}, {"Main", "Init"}, {"Main", "Start"}})
        {
            // Three forms count, for Main and Init: "function Main.Init" (or with a colon),
            // "Main.Init =", and "Init = function" as written inside a table constructor. The last
            // names no table, so it matches wherever it stands.
            const std::regex defined(
                fmt::format(R"(function\s+{0}\s*[.:]\s*{1}\b|{0}\s*\.\s*{1}\s*=|\b{1}\s*=\s*function)", table, field));
            if (!std::regex_search(all, defined))
                Problem(where, fmt::format("no listed script defines {}.{}", table, field));
        }
    }

    fs::path m_package;
    // In the order of the checks, each line starting with the file or folder concerned unless it
    // is the settings loader's own message.
    std::vector<std::string> m_problems;
    // Stays an empty object when settings.json cannot be read, so looking up a key is valid in any
    // case.
    nlohmann::json m_settings = nlohmann::json::object();
    // Filled by CollectScene from the whole scene; repeated names count once.
    std::set<std::string> m_objects;
    std::set<std::string> m_components;
};
} // namespace

// Expects an existing folder, which RunCheck tests beforehand; on a missing one the checks would
// simply report the absent files.
std::vector<std::string> CheckPackage(const fs::path& package)
{
    QuietLog quiet;
    return Checker(fs::absolute(package).lexically_normal()).Run();
}

// Gives 2 when the argument is no folder, 1 when there are problems and 0 otherwise. Problems are
// the command's result and go to standard output; only the wrong argument goes to standard error.
int RunCheck(const std::string& package)
{
    if (!fs::is_directory(package))
    {
        std::fprintf(stderr, "hearthkit check: PACKAGE: %s is not a folder\n", package.c_str());
        return 2;
    }
    const std::vector<std::string> problems = CheckPackage(package);
    for (const std::string& line : problems)
        std::printf("%s\n", line.c_str());
    if (problems.empty())
        std::printf("%s: the package is complete\n", package.c_str());
    else
        std::printf("%zu problem(s) in %s\n", problems.size(), package.c_str());
    return problems.empty() ? 0 : 1;
}
} // namespace hk::cli
