/*
 * Gives each test an Android-style game in a temporary folder, with known cipher settings and
 * freshly reset global services. SetUp must run before the helpers are used, since the folders
 * they write to are derived from the application paths it sets. A test then writes archives or
 * loose files into one of three places, calls Init on the reader, and looks scripts up. The
 * reader, the bundle manager, the cipher and the settings are shared by the whole process, so
 * TearDown clears them again for the next test.
 */
#pragma once
// A game package in a temporary folder with the script key in the settings, and helpers that
// build script archives in the three places the archive loader searches.

#include "app/Settings.h"
#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "platform/AESEncrypt.h"
#include "res/AssetBundleMgr.h"
#include "script/LuaFileUtils.h"
#include "script/LuaFileUtilsPacker.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace hk::test
{
// The key has 32 characters and the vector 16, which are lengths AES accepts. Replacements must
// keep the lengths, since the settings refuse a key of the wrong one.
inline const std::string SCRIPT_KEY = "test-script-key-0123456789abcdef";
inline const std::string SCRIPT_IV = "test-script-iv16";

enum class Place
{
    Update,
    Ext,
    Packaged,
};

class ScriptFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::Application::SetPaths(dir.str() + "/game", dir.str() + "/game/StreamingAssets",
                                      dir.str() + "/writable");
        engine::Application::SetPlatform(engine::RuntimePlatform::Android);
        AssetBundleMgr::instance().Reset();
        Settings::Instance().LoadText(R"({"ScriptKey": ")" + SCRIPT_KEY + R"(", "ScriptIv": ")" + SCRIPT_IV + R"("})",
                                      "test settings");
        // The settings hold the key from here on, but the cipher itself starts unconfigured.
        AESEncrypt::Reset();
        LuaFileUtils::ResetForTests();
    }
    void TearDown() override
    {
        LuaFileUtils::ResetForTests();
        AESEncrypt::Reset();
        Settings::Instance().Clear();
        AssetBundleMgr::instance().Reset();
        engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
        engine::Application::SetPaths({}, {}, {});
    }

    static std::filesystem::path Folder(Place place)
    {
        switch (place)
        {
        case Place::Update:
            return AssetBundleMgr::updatePath();
        case Place::Ext:
            return AssetBundleMgr::extPath();
        case Place::Packaged:
            // Leaves the switch for the return below, so the function also ends in a return for a
            // value outside the enumeration.
            break;
        }
        return engine::Application::streamingAssetsPath() + "/res";
    }

    // Packs the scripts (path inside the source folder -> text) as pack-scripts does.
    void PutScripts(Place place, const std::string& archive, const std::map<std::string, std::string>& scripts)
    {
        // The counter gives every call a source folder of its own (src-1, src-2 and so on), so
        // scripts packed earlier in a test do not slip into a later archive.
        const std::filesystem::path source = dir.path() / ("src-" + std::to_string(++m_sources));
        std::filesystem::create_directories(source);
        for (const auto& [name, text] : scripts)
            WriteFile(source / name, text);
        std::filesystem::create_directories(Folder(place));
        // Packing needs a configured cipher. One that the test has set up is used as it is;
        // otherwise the standard key is set for the packing alone and removed again, so that a
        // test of Init does not find the cipher already configured by this helper.
        const bool configured = AESEncrypt::IsConfigured();
        if (!configured)
            AESEncrypt::Configure(SCRIPT_KEY, SCRIPT_IV);
        PackScriptFolder(source, Folder(place) / archive);
        if (!configured)
            AESEncrypt::Reset();
    }

    // An archive whose entries (stored name -> bytes) are stored as they are.
    static void PutRawArchive(Place place, const std::string& archive,
                              const std::map<std::string, std::string>& entries)
    {
        // The names must be the full stored ones, such as "Assets/luabundle/Good.lua.bytes", and
        // the bytes must already be enciphered if they are meant to be readable. This makes broken
        // entries possible, which PutScripts cannot produce.
        std::filesystem::create_directories(Folder(place));
        engine::ZipWriter writer((Folder(place) / archive).string());
        for (const auto& [name, bytes] : entries)
            writer.AddBytes(name, bytes);
        writer.Commit();
    }

    static void PutFile(Place place, const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(Folder(place));
        WriteFile(Folder(place) / name, bytes);
    }

    static LuaFileUtils& Reader() { return LuaFileUtils::Instance(); }

    TempDir dir;

private:
    int m_sources = 0;
};
} // namespace hk::test
