#include "cli/ScriptTools.h"

#include "app/Settings.h"
#include "cli/QuietLog.h"
#include "engine/assets/AssetBundle.h"
#include "platform/AESEncrypt.h"
#include "script/LuaFileUtilsPacker.h"

#include <cstdio>
#include <filesystem>
#include <fmt/core.h>
#include <memory>
#include <optional>

namespace hk::cli
{
namespace
{
namespace fs = std::filesystem;

// Returns the exit status 1, so that a caller can report and leave in one statement.
int Fail(const char* command, const std::string& message)
{
    fmt::print(stderr, "hearthkit {}: {}\n", command, message);
    return 1;
}

// The settings file to use when none is given: PACKAGE/settings.json for PACKAGE/Hearthkit/Lua.
std::string PackageSettings(const std::string& folder)
{
    std::error_code ec;
    // The canonical form resolves relative paths and links before the names are compared: "."
    // given from inside Hearthkit/Lua is recognised too.
    const fs::path lua = fs::weakly_canonical(fs::absolute(folder), ec);
    if (ec || lua.filename() != "Lua" || lua.parent_path().filename() != "Hearthkit")
        return {};
    const fs::path settings = lua.parent_path().parent_path() / "settings.json";
    // An empty result makes ConfigureKey fall back to the environment.
    return fs::is_regular_file(settings, ec) ? settings.string() : std::string();
}

// Configures the cipher from the settings; false after the error line.
bool ConfigureKey(const char* command, const std::string& settingsFile)
{
    try
    {
        Settings settings;
        // An empty settings object names no key of its own.
        if (settingsFile.empty())
            settings.LoadText("{}", "the environment (no --settings given)");
        else
            settings.Load(settingsFile);
        AESEncrypt::Configure(settings);
        return true;
    }
    catch (const SettingsError& e)
    {
        Fail(command, e.what());
        return false;
    }
}
} // namespace

int PackScripts(const std::string& folder, const std::string& out, const std::string& settingsFile)
{
    QuietLog log;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return Fail("pack-scripts", "no such folder: " + folder);
    if (!ConfigureKey("pack-scripts", settingsFile.empty() ? PackageSettings(folder) : settingsFile))
        return 1;
    try
    {
        PackSummary summary = PackScriptFolder(folder, out);
        fmt::print("packed {} scripts ({} bytes) into {}\n", summary.files, summary.bytes, out);
        return 0;
    }
    catch (const PackError& e)
    {
        return Fail("pack-scripts", e.what());
    }
}

int CatScriptEntry(const std::string& archive, const std::string& entry, const std::string& settingsFile)
{
    QuietLog log;
    if (!ConfigureKey("cat", settingsFile))
        return 1;
    std::error_code ec;
    if (!fs::is_regular_file(archive, ec))
        return Fail("cat", "no such archive: " + archive);
    std::shared_ptr<engine::AssetBundle> bundle = engine::AssetBundle::LoadFromFile(archive);
    if (!bundle)
        return Fail("cat", log.LastError("cannot open " + archive));
    std::optional<std::string> stored = bundle->ReadEntry(entry);
    // Printed after the read and before the missing-entry check, so that warnings raised by
    // opening or reading show up in both cases.
    for (const std::string& warning : log.warnings())
        fmt::print(stderr, "hearthkit cat: {}\n", warning);
    if (!stored)
        return Fail("cat", log.LastError("no entry " + entry + " in " + archive));
    std::string plain;
    try
    {
        plain = AESEncrypt::Decrypt(std::string_view(*stored));
    }
    catch (const CryptographicException& e)
    {
        return Fail("cat", "cannot decipher " + entry + " with the settings' ScriptKey: " + e.what());
    }
    // Written by length, since a script may hold zero bytes. The flush is tested as well, because
    // a full disk may show up only when the buffer is written out.
    if (std::fwrite(plain.data(), 1, plain.size(), stdout) != plain.size() || std::fflush(stdout) != 0)
        return Fail("cat", "cannot write to standard output");
    return 0;
}
} // namespace hk::cli
