// The device mode of the script reader: two enciphered script archives.
#include "ScriptFilesFixture.h"
#include "engine/assets/AssetBundle.h"
#include "script/binding/LuaException.h"
#include "script/binding/LuaState.h"

#include <optional>
#include <vector>

namespace hk
{
namespace
{
using test::Place;

// Turns a miss into a visible text, so that tables of cases can compare hits and misses alike.
// Errors in deciphering still pass through as exceptions.
class LuaFileUtilsDeviceTest : public test::ScriptFilesTest
{
protected:
    // The archives' scripts as the bytes lookup reads them; "<none>" for a miss.
    static std::string Read(const std::string& name) { return Reader().ReadFile(name).value_or("<none>"); }
};

TEST_F(LuaFileUtilsDeviceTest, InitOpensTheUpdateArchiveBeforeThePackagedOne)
{
    PutScripts(Place::Update, "lua_update.bundle", {{"Main.lua", "return 'update'"}});
    PutScripts(Place::Packaged, "lua.bundle", {{"Main.lua", "return 'packaged'"}, {"Util.lua", "return 'util'"}});
    Reader().Init();

    ASSERT_EQ(Reader().luaBundleList().size(), 2u);
    // The first archive in the list is the first one searched. A stored name is the folder
    // "Assets/luabundle/", the script's path and ".bytes", so Main.lua becomes Main.lua.bytes.
    EXPECT_TRUE(Reader().luaBundleList()[0]->Contains("Assets/luabundle/Main.lua.bytes"));
    EXPECT_EQ(Read("Main"), "return 'update'");
    EXPECT_EQ(Read("Main.lua"), "return 'update'");
    // Util is only in the packaged archive, so the search must go on after the update archive
    // misses.
    EXPECT_EQ(Read("Util"), "return 'util'");
    EXPECT_EQ(Reader().ReadStringFromFile("Main"), "return 'update'");
}

TEST_F(LuaFileUtilsDeviceTest, LooksUpBytesThenLuaBytesOnlyForNamesWithoutExtension)
{
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> stored; // file in the source folder -> text
        const char* expected;
    };
    // For "ui/login" the reader tries Assets/luabundle/ui/login.bytes and then
    // Assets/luabundle/ui/login.lua.bytes. The first case and the last but one store both, to show
    // that the shorter name wins.
    const std::vector<Case> cases = {
        {"Main", {{"Main", "bytes"}, {"Main.lua", "lua.bytes"}}, "bytes"},
        {"Main", {{"Main.lua", "lua.bytes"}}, "lua.bytes"},
        {"Main.lua", {{"Main.lua", "lua.bytes"}}, "lua.bytes"},
        // A name with an extension is never tried with ".lua.bytes".
        {"Main.lua", {{"Main.lua.lua", "never"}}, "<none>"},
        {"proto/game.sproto", {{"proto/game.sproto", "schema"}}, "schema"},
        {"ui/login", {{"ui/login.lua", "login"}}, "login"},
        {"ui/login", {{"ui/login", "plain login"}, {"ui/login.lua", "login"}}, "plain login"},
        // A dot in a folder's name is no extension of the file.
        {"v1.2/boot", {{"v1.2/boot.lua", "boot"}}, "boot"},
    };
    for (const Case& c : cases)
    {
        // Each case needs its own archive under the same file name, so the reader and the bundle
        // manager are reset and the old file is deleted before the next one is packed.
        LuaFileUtils::ResetForTests();
        AssetBundleMgr::instance().Reset();
        std::filesystem::remove_all(Folder(Place::Packaged));
        PutScripts(Place::Packaged, "lua.bundle", c.stored);
        Reader().Init();
        EXPECT_EQ(Read(c.name), c.expected) << c.name;
    }
}

TEST_F(LuaFileUtilsDeviceTest, TheFallbackNameStaysForTheFollowingArchive)
{
    struct Case
    {
        const char* what;
        std::map<std::string, std::string> update;
        std::map<std::string, std::string> packaged;
        const char* expected;
    };
    // In the third case the update archive lacks Main.bytes but has Main.lua.bytes. The second
    // name is tried there before the search moves on, so the packaged Main.bytes does not win
    // although it matches the first name.
    const std::vector<Case> cases = {
        // The update archive lacks Main under both names: the packaged one is asked for
        // ".lua.bytes" only, so its "Main.bytes" is not seen.
        {"packaged .bytes", {{"Other.lua", "other"}}, {{"Main", "packaged bytes"}}, "<none>"},
        {"packaged .lua.bytes", {{"Other.lua", "other"}}, {{"Main.lua", "packaged lua"}}, "packaged lua"},
        {"update .lua.bytes first", {{"Main.lua", "update lua"}}, {{"Main", "packaged bytes"}}, "update lua"},
    };
    for (const Case& c : cases)
    {
        LuaFileUtils::ResetForTests();
        AssetBundleMgr::instance().Reset();
        std::filesystem::remove_all(Folder(Place::Update));
        std::filesystem::remove_all(Folder(Place::Packaged));
        PutScripts(Place::Update, "lua_update.bundle", c.update);
        PutScripts(Place::Packaged, "lua.bundle", c.packaged);
        Reader().Init();
        EXPECT_EQ(Read("Main"), c.expected) << c.what;
    }
}

TEST_F(LuaFileUtilsDeviceTest, AMissingScriptIsLoggedByTheBytesLookupOnly)
{
    PutScripts(Place::Packaged, "lua.bundle", {{"Main.lua", "x"}});
    Reader().Init();
    // Capturing starts after Init, so the counts below cover the look-ups alone.
    test::LogCapture log;

    EXPECT_EQ(Reader().ReadStringFromAssetBundle("Nope"), "");
    EXPECT_EQ(Reader().ReadStringFromFile("Nope"), "");
    EXPECT_EQ(Reader().ReadOtherFile("Nope"), "");
    // The three string look-ups answer a miss with an empty text and no log entry, so their
    // callers cannot tell a missing script from an empty one.
    EXPECT_EQ(log.Count(engine::LogType::Error), 0u);

    EXPECT_EQ(Reader().ReadBytesFromAssetBundle("Nope"), std::nullopt);
    EXPECT_EQ(Reader().ReadFile("ui/Nope"), std::nullopt);
    ASSERT_EQ(log.Count(engine::LogType::Error), 2u);
    // The entry has the path without ".bytes", though the archive was asked for names with that
    // ending.
    EXPECT_EQ(log.entries()[0].condition, "LuaFileUtils.ReadBytesFromAssetBundle Assets/luabundle/Nope");
    EXPECT_EQ(log.entries()[1].condition, "LuaFileUtils.ReadBytesFromAssetBundle Assets/luabundle/ui/Nope");
}

TEST_F(LuaFileUtilsDeviceTest, ScriptReaderReportsThePlacesTried)
{
    PutScripts(Place::Update, "lua_update.bundle", {{"Other.lua", "x"}});
    PutScripts(Place::Packaged, "lua.bundle", {{"Main.lua", "return 1"}});
    Reader().Init();

    lua::ScriptFile found = Reader().ReadScript("Main");
    EXPECT_EQ(found.bytes, "return 1");

    test::LogCapture log;
    lua::ScriptFile missing = Reader().ReadScript("Gone");
    EXPECT_EQ(missing.bytes, std::nullopt);
    // Both names tried are listed with the archive searched, in the indented form Lua uses for its
    // own "no file" lines, so the text can be appended to the message of a failed require.
    EXPECT_NE(missing.placesTried.find("\n\tno file 'Assets/luabundle/Gone.bytes' in "), std::string::npos)
        << missing.placesTried;
    EXPECT_NE(missing.placesTried.find("\n\tno file 'Assets/luabundle/Gone.lua.bytes' in "), std::string::npos)
        << missing.placesTried;
    EXPECT_NE(missing.placesTried.find("lua.bundle"), std::string::npos);
    EXPECT_TRUE(log.Contains("LuaFileUtils.ReadBytesFromAssetBundle Assets/luabundle/Gone"));
}

TEST_F(LuaFileUtilsDeviceTest, EntriesThatDoNotDecipherRaise)
{
    // The cipher is configured twice to obtain texts under two keys, then reset, so that the
    // reader has to take its key from the settings.
    AESEncrypt::Configure(test::SCRIPT_KEY, test::SCRIPT_IV);
    const std::string valid = AESEncrypt::Encrypt(std::string_view("return 1"));
    AESEncrypt::Configure("another-script-key-9876543210zyx", test::SCRIPT_IV);
    const std::string otherKey = AESEncrypt::Encrypt(std::string_view("return 2"));
    AESEncrypt::Reset();
    // Each entry is wrong in its own way: Plain was never enciphered, Cut stops at 15 bytes, one
    // short of an AES block, Empty has no bytes at all, and OtherKey is properly enciphered but
    // under the second key. Good shows that the archive itself can be read.
    PutRawArchive(Place::Packaged, "lua.bundle",
                  {{"Assets/luabundle/Plain.lua.bytes", "return 'not enciphered'"},
                   {"Assets/luabundle/Cut.lua.bytes", valid.substr(0, 15)},
                   {"Assets/luabundle/Empty.lua.bytes", ""},
                   {"Assets/luabundle/OtherKey.lua.bytes", otherKey},
                   {"Assets/luabundle/Good.lua.bytes", valid}});
    Reader().Init();

    for (const char* name : {"Plain", "Cut", "Empty", "OtherKey"})
    {
        try
        {
            Reader().ReadFile(name);
            ADD_FAILURE() << name << " deciphered";
        }
        catch (const CryptographicException& e)
        {
            // The exception names the stored entry, with the ".lua.bytes" the reader added, so a
            // broken script can be found in its archive.
            EXPECT_NE(std::string(e.what()).find(std::string("Assets/luabundle/") + name + ".lua.bytes"),
                      std::string::npos)
                << e.what();
        }
        // The string look-up is silent about a missing script but not about a damaged one: an
        // entry that exists and cannot be deciphered raises here too.
        EXPECT_THROW(Reader().ReadStringFromFile(name), CryptographicException) << name;
    }
    EXPECT_EQ(Read("Good"), "return 1");
}

TEST_F(LuaFileUtilsDeviceTest, MissingAndCorruptArchivesAreSkipped)
{
    struct Case
    {
        const char* what;
        bool corruptUpdate;
        bool corruptPackaged;
        const char* expected;
        // How many archives the reader should hold after Init. An archive that is absent or
        // unreadable is left out of the list and takes no place in it.
        std::size_t open;
    };
    const std::vector<Case> cases = {
        {"no update archive", false, false, "packaged", 1},
        {"corrupt update archive", true, false, "packaged", 1},
        {"corrupt packaged archive", false, true, "<none>", 0},
    };
    for (const Case& c : cases)
    {
        LuaFileUtils::ResetForTests();
        AssetBundleMgr::instance().Reset();
        std::filesystem::remove_all(Folder(Place::Update));
        std::filesystem::remove_all(Folder(Place::Packaged));
        // This file begins as a zip file does but has no valid content after that, while the
        // packaged one below does not even begin like one. Init must get past both without
        // throwing.
        if (c.corruptUpdate)
            PutFile(Place::Update, "lua_update.bundle", "PK\x03\x04 this is no archive");
        if (c.corruptPackaged)
            PutFile(Place::Packaged, "lua.bundle", "garbage");
        else
            PutScripts(Place::Packaged, "lua.bundle", {{"Main.lua", "packaged"}});
        test::LogCapture log;
        Reader().Init();
        EXPECT_EQ(Reader().luaBundleList().size(), c.open) << c.what;
        EXPECT_EQ(Read("Main"), c.expected) << c.what;
    }
}

TEST_F(LuaFileUtilsDeviceTest, ArchivesComeFromTheUpdateAndExtensionFoldersFirst)
{
    PutScripts(Place::Packaged, "lua.bundle", {{"Main.lua", "packaged"}});
    PutScripts(Place::Ext, "lua.bundle", {{"Main.lua", "extension"}});
    PutScripts(Place::Ext, "lua_update.bundle", {{"Patch.lua", "extension patch"}});
    Reader().Init();
    // lua_update.bundle is searched first but holds only Patch, so Main comes from lua.bundle,
    // where the copy in the extension folder wins over the packaged one.
    EXPECT_EQ(Read("Main"), "extension");
    EXPECT_EQ(Read("Patch"), "extension patch");

    PutScripts(Place::Update, "lua.bundle", {{"Main.lua", "update"}});
    // The archives opened by the first Init would otherwise still be in use. After both resets,
    // Init searches the folders again and finds the copy in the update folder, which comes before
    // the extension folder.
    LuaFileUtils::ResetForTests();
    AssetBundleMgr::instance().Reset();
    Reader().Init();
    EXPECT_EQ(Read("Main"), "update");
}

TEST_F(LuaFileUtilsDeviceTest, InitNeedsTheScriptKeySettings)
{
    PutScripts(Place::Packaged, "lua.bundle", {{"Main.lua", "x"}});
    struct Case
    {
        std::string json;
        const char* named;
    };
    // The first case lacks both settings and the error names the key, so that one is checked
    // first. The second supplies the key and gets as far as the missing vector.
    const std::vector<Case> cases = {
        {"{}", "'ScriptKey'"},
        {R"({"ScriptKey": ")" + test::SCRIPT_KEY + R"("})", "'ScriptIv'"},
    };
    for (const Case& c : cases)
    {
        // Takes the place of the complete settings that SetUp loaded.
        Settings::Instance().LoadText(c.json, "settings.json");
        try
        {
            Reader().Init();
            ADD_FAILURE() << "Init started without " << c.named;
        }
        catch (const SettingsError& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
        }
        // A failed Init leaves no archive open, although a valid one lies in the packaged folder.
        EXPECT_TRUE(Reader().luaBundleList().empty());
    }
    // A key of the wrong length never gets past the settings.
    EXPECT_THROW(Settings::Instance().LoadText(R"({"ScriptKey": "short", "ScriptIv": ")" + test::SCRIPT_IV + R"("})",
                                               "settings.json"),
                 SettingsError);
}

TEST_F(LuaFileUtilsDeviceTest, LuaStateRunsAndRequiresScriptsFromTheArchives)
{
    // The update holds only the login script. Main comes from the packaged archive, yet its
    // require must get the updated module, because each script is searched for on its own through
    // the archives in order.
    PutScripts(Place::Update, "lua_update.bundle", {{"ui/login.lua", "return { title = 'updated login' }"}});
    PutScripts(Place::Packaged, "lua.bundle",
               {{"Main.lua", "local login = require('ui.login') return login.title"},
                {"ui/login.lua", "return { title = 'packaged login' }"},
                {"Broken.lua", "return require('ui.missing')"}});
    Reader().Init();

    lua::LuaState state;
    // This function is the only link between the Lua state and the archives; both DoFile and
    // require fetch their scripts through it.
    state.SetScriptReader([](const std::string& name) { return LuaFileUtils::Instance().ReadScript(name); });
    std::vector<lua::LuaValue> results = state.DoFile("Main");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].String(), "updated login");

    test::LogCapture log;
    try
    {
        state.DoFile("Broken");
        ADD_FAILURE() << "a missing module was found";
    }
    catch (const lua::LuaException& e)
    {
        // Broken itself is found and runs; the module it requires is what is missing. The places
        // the reader tried have to come through require into the final message.
        EXPECT_NE(std::string(e.what()).find("no file 'Assets/luabundle/ui/missing.lua.bytes'"), std::string::npos)
            << e.what();
    }
    try
    {
        state.DoFile("Absent");
        ADD_FAILURE() << "a missing script ran";
    }
    catch (const lua::LuaException& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("cannot open Absent: No such file or directory", 0), 0u) << e.what();
    }
    // The miss is also logged by the reader, apart from the exception that the caller of DoFile
    // receives.
    EXPECT_TRUE(log.Contains("LuaFileUtils.ReadBytesFromAssetBundle Assets/luabundle/Absent"));
}
} // namespace
} // namespace hk
