// The editor mode of the script reader: plain files under the Lua source folder.
#include "ScriptFilesFixture.h"
#include "script/binding/LuaState.h"

#include <optional>
#include <vector>

namespace hk
{
namespace
{
// Exercises the script reader in editor mode, where scripts are plain files under the Lua source
// folder. SetUp switches the platform to the editor and then resets the reader, and PutSource lays
// files below LuaSourcePath for the tests to read. The tests follow a name through the lookup:
// first exactly as given, then with ".lua" added, then through the extra search paths. The last
// one hands the same reader to a Lua state, so that require goes down the same path.
class LuaFileUtilsEditorTest : public test::ScriptFilesTest
{
protected:
    void SetUp() override
    {
        test::ScriptFilesTest::SetUp();
        // The platform comes before the reset because the reader picks its mode when it is set up
        // again; the first test switches to Android in the same order and sees beZip turn true.
        engine::Application::SetPlatform(engine::RuntimePlatform::Editor);
        LuaFileUtils::ResetForTests();
    }

    static void PutSource(const std::string& name, const std::string& text)
    {
        test::WriteFile(std::filesystem::path(LuaFileUtils::LuaSourcePath()) / name, text);
    }
};

TEST_F(LuaFileUtilsEditorTest, TheEditorReadsPlainFilesAndOpensNoArchive)
{
    EXPECT_FALSE(Reader().beZip);
    // Neither settings nor archives are needed in the editor.
    Settings::Instance().Clear();
    PutScripts(test::Place::Packaged, "lua.bundle", {{"Main.lua", "from the archive"}});
    // Init runs with cleared settings and a packaged archive present, so an empty bundle list
    // shows that the archive was ignored.
    Reader().Init();
    EXPECT_TRUE(Reader().luaBundleList().empty());
    EXPECT_EQ(Reader().ReadFile("Main"), std::nullopt);

    engine::Application::SetPlatform(engine::RuntimePlatform::Android);
    LuaFileUtils::ResetForTests();
    EXPECT_TRUE(Reader().beZip);
}

TEST_F(LuaFileUtilsEditorTest, NamesAreLookedUpAsGivenThenWithLuaAdded)
{
    PutSource("Main.lua", "main");
    // Tool exists both with and without the extension, so reading "Tool" proves that the exact
    // name wins over the one with ".lua" added.
    PutSource("Tool", "tool without extension");
    PutSource("Tool.lua", "tool.lua");
    PutSource("ui/login.lua", "login");
    PutSource("LuaFileList.lua", "Main\nui/login\n");
    PutSource("proto/game.sproto", "schema");

    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Main", "main"},
        {"Main.lua", "main"},
        {"Tool", "tool without extension"},
        {"Tool.lua", "tool.lua"},
        {"ui/login", "login"},
        {"LuaFileList.lua", "Main\nui/login\n"},
        {"proto/game.sproto", "schema"},
        {"Missing", "<none>"},
    };
    for (const auto& [name, expected] : cases)
    {
        EXPECT_EQ(Reader().ReadFile(name).value_or("<none>"), expected) << name;
        // ReadStringFromFile turns a miss into an empty string, so its callers cannot tell a
        // missing file from an empty one; ReadFile keeps the two apart.
        EXPECT_EQ(Reader().ReadStringFromFile(name), std::string(expected) == "<none>" ? "" : expected) << name;
    }
    EXPECT_EQ(Reader().ReadOtherFile("proto/game.sproto"), "schema");
    // Other files are read by their exact name.
    EXPECT_EQ(Reader().ReadOtherFile("Main"), "");
    EXPECT_EQ(Reader().ReadOtherFile("missing.txt"), "");
    // A folder counts as a miss, although the path exists.
    EXPECT_EQ(Reader().ReadOtherFile("ui"), "");
    EXPECT_EQ(Reader().ReadFile("ui"), std::nullopt);
}

TEST_F(LuaFileUtilsEditorTest, MissesListEverySearchPath)
{
    // The question mark is replaced by the requested name, so "ui/gone" becomes extra/ui/gone.lua.
    Reader().searchPaths.push_back(dir.str() + "/extra/?.lua");
    lua::ScriptFile missing = Reader().ReadScript("ui/gone");
    EXPECT_EQ(missing.bytes, std::nullopt);
    const std::string source = LuaFileUtils::LuaSourcePath();
    // The places are listed in the order they were tried, each on its own line with a leading tab.
    EXPECT_EQ(missing.placesTried, "\n\tno file '" + source + "/ui/gone'" + "\n\tno file '" + source + "/ui/gone.lua'" +
                                       "\n\tno file '" + dir.str() + "/extra/ui/gone.lua'");

    test::WriteFile(dir.path() / "extra" / "found.lua", "extra");
    EXPECT_EQ(Reader().ReadScript("found").bytes, "extra");
}

TEST_F(LuaFileUtilsEditorTest, LuaStateRequiresPlainModules)
{
    PutSource("Main.lua", "return require('ui.login').title");
    PutSource("ui/login.lua", "return { title = 'login' }");
    lua::LuaState state;
    // The lambda fetches the instance on every call, so it holds no reference to one reader.
    state.SetScriptReader([](const std::string& name) { return LuaFileUtils::Instance().ReadScript(name); });
    std::vector<lua::LuaValue> results = state.DoFile("Main");
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].String(), "login");
}
} // namespace
} // namespace hk
