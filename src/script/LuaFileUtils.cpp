/*
 * Finds and reads Lua scripts in one of two modes chosen by `beZip`: from archives, or as plain
 * files below the source folder. Init prepares the archive mode and has to run before scripts are
 * read in it; in file mode it does nothing. The file reads go through the search patterns, except
 * ReadOtherFile, which takes a path relative to the source folder.
 */
#include "script/LuaFileUtils.h"

#include "app/Settings.h"
#include "engine/core/Application.h"
#include "platform/AESEncrypt.h"
#include "res/AssetBundleMgr.h"
#include "script/binding/LuaState.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace hk
{
namespace
{
bool IsFile(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> ReadPlainFile(const std::string& path)
{
    // Tested before opening, because some platforms let a directory be opened as a stream.
    if (!IsFile(path))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Only a real read fault gives none. An empty file gives an empty string: inserting nothing
    // sets the fail bit on `bytes`, not on `in`.
    if (in.bad())
        return std::nullopt;
    return std::move(bytes).str();
}

// The same form as the lines Lua's own `require` lists for a module it cannot find.
std::string NoFile(const std::string& place)
{
    return "\n\tno file '" + place + "'";
}
} // namespace

LuaFileUtils& LuaFileUtils::Instance()
{
    static LuaFileUtils reader;
    return reader;
}

LuaFileUtils::LuaFileUtils()
{
    TakeDefaults();
}

// Archives are the default, plain files the choice in the editor. The exact name is tried before
// the name with ".lua".
void LuaFileUtils::TakeDefaults()
{
    beZip = true;
    if (engine::Application::isEditor())
        beZip = false;
    searchPaths = {LuaSourcePath() + "/?", LuaSourcePath() + "/?.lua"};
    m_luaBundleList.clear();
}

void LuaFileUtils::ResetForTests()
{
    Instance().TakeDefaults();
}

std::string LuaFileUtils::LuaSourcePath()
{
    return engine::Application::dataPath() + "/Hearthkit/Lua";
}

void LuaFileUtils::Init()
{
    if (!beZip)
        return;
    // Without the key no script can be read: stop the start before any archive is opened.
    AESEncrypt::Configure(Settings::Instance());
    // Cleared first so a second Init does not list an archive twice. The update archive goes in
    // front of the base one, and an archive that fails to load is left out.
    m_luaBundleList.clear();
    for (const char* name : {LUA_UPDATE_BUNDLE, LUA_BUNDLE})
        if (std::shared_ptr<engine::AssetBundle> bundle = AssetBundleMgr::instance().LoadAssetBundle(name))
            m_luaBundleList.push_back(std::move(bundle));
}

std::optional<std::string> LuaFileUtils::ReadFile(const std::string& fileName)
{
    if (beZip)
        return ReadBytesFromAssetBundle(fileName);
    const std::string path = FindFile(fileName, nullptr);
    if (path.empty())
        return std::nullopt;
    return ReadPlainFile(path);
}

// A missing file and an empty one both give an empty string; use ReadFile to tell them apart.
std::string LuaFileUtils::ReadStringFromFile(const std::string& fileName)
{
    if (beZip)
        return ReadStringFromAssetBundle(fileName);
    return ReadFile(fileName).value_or(std::string());
}

std::string LuaFileUtils::ReadOtherFile(const std::string& fileName)
{
    if (beZip)
        return ReadStringFromAssetBundle(fileName);
    return ReadPlainFile(LuaSourcePath() + "/" + fileName).value_or(std::string());
}

lua::ScriptFile LuaFileUtils::ReadScript(const std::string& fileName)
{
    lua::ScriptFile file;
    if (beZip)
    {
        file.bytes = ReadFromBundles(fileName, &file.placesTried);
        return file;
    }
    const std::string path = FindFile(fileName, &file.placesTried);
    if (!path.empty())
        file.bytes = ReadPlainFile(path);
    // The file was found but could not be read, so the message says that instead of leaving only
    // the patterns that missed.
    if (!file.bytes && !path.empty())
        file.placesTried += "\n\tcannot read '" + path + "'";
    return file;
}

std::string LuaFileUtils::FindFile(const std::string& fileName, std::string* placesTried) const
{
    for (const std::string& pattern : searchPaths)
    {
        std::string path;
        // Every '?' is replaced: for "ui/main" the default patterns give "ui/main" and then
        // "ui/main.lua" below the source folder.
        for (char c : pattern)
            path += c == '?' ? fileName : std::string(1, c);
        if (IsFile(path))
            return path;
        if (placesTried)
            *placesTried += NoFile(path);
    }
    return {};
}
} // namespace hk
