#pragma once
// The script reader: the file list, every script, every required module and the other files
// that scripts read come through here. In the editor (beZip false) they are plain files under
// the Lua source folder; on devices they are enciphered text assets inside the two script
// archives, "lua_update.bundle" searched before "lua.bundle", stored as "Assets/luabundle/" +
// name + ".bytes" (or + ".lua.bytes" for a name without an extension). Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk::engine
{
class AssetBundle;
}

namespace hk::lua
{
struct ScriptFile;
}

namespace hk
{
class LuaFileUtils
{
public:
    static constexpr const char* LUA_UPDATE_BUNDLE = "lua_update.bundle";
    static constexpr const char* LUA_BUNDLE = "lua.bundle";
    // Inside a script archive every script is stored under this root.
    static constexpr std::string_view SCRIPT_ROOT = "Assets/luabundle/";

    static LuaFileUtils& Instance();

    // True when the reader is created, false when the application runs in the editor.
    bool beZip = true;
    // Plain-file patterns of the editor mode, "?" standing for the name; they start as the
    // Lua source folder + "/?" and + "/?.lua" (a name as given, then with ".lua" added).
    std::vector<std::string> searchPaths;

    // Device mode: configures the cipher from the settings "ScriptKey" and "ScriptIv" (a missing
    // or malformed one throws SettingsError naming it) and opens the script archives through
    // AssetBundleMgr; an archive that is missing or cannot be opened is left out. Nothing in the
    // editor.
    void Init();

    // A script's bytes, or none when it is missing.
    std::optional<std::string> ReadFile(const std::string& fileName);
    // A script's text, or "" when it is missing.
    std::string ReadStringFromFile(const std::string& fileName);
    // Any other file kept among the scripts: in the editor the file of that name in the Lua
    // source folder; "" when it is missing.
    std::string ReadOtherFile(const std::string& fileName);
    // The reader hook of lua::LuaState: ReadFile's answer, and where it looked when it missed.
    lua::ScriptFile ReadScript(const std::string& fileName);

    // The archive lookups. The bytes lookup logs "LuaFileUtils.ReadBytesFromAssetBundle "
    // + the entry's base name when no archive holds the script; the text lookup is silent.
    // An entry that does not decipher throws CryptographicException.
    std::optional<std::string> ReadBytesFromAssetBundle(const std::string& fileName);
    std::string ReadStringFromAssetBundle(const std::string& fileName);

    // The application data directory + "/Hearthkit/Lua".
    static std::string LuaSourcePath();
    // The open script archives in search order.
    const std::vector<std::shared_ptr<engine::AssetBundle>>& luaBundleList() const { return m_luaBundleList; }

    // Forgets the archives, and takes the mode and the search paths anew from the application.
    static void ResetForTests();

    LuaFileUtils(const LuaFileUtils&) = delete;
    LuaFileUtils& operator=(const LuaFileUtils&) = delete;

private:
    LuaFileUtils();
    void TakeDefaults();

    // The deciphered script, or none; `placesTried` (when given) receives one line per miss.
    std::optional<std::string> FindInBundles(const std::string& fileName, std::string* placesTried) const;
    // The same, logging a miss.
    std::optional<std::string> ReadFromBundles(const std::string& fileName, std::string* placesTried) const;
    // The plain file a name resolves to through searchPaths, or "".
    std::string FindFile(const std::string& fileName, std::string* placesTried) const;

    std::vector<std::shared_ptr<engine::AssetBundle>> m_luaBundleList;
};
} // namespace hk
