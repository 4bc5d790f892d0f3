// Loading the file list: ten entries per pause of 0.03 s, skipped entries, and the failures that
// stop the loading.

#include "ScriptHostFixture.h"
#include "engine/core/GameObject.h"
#include "script/LuaScriptException.h"

namespace hk::test
{
namespace
{
class ScriptLoadingTest : public ScriptHostTest
{
protected:
    // Names s1 .. sN, each a recording script.
    std::vector<std::string> RecordingScripts(int n)
    {
        std::vector<std::string> names;
        for (int i = 1; i <= n; ++i)
        {
            names.push_back("s" + std::to_string(i));
            Recording(names.back());
        }
        return names;
    }
    static std::string Join(const std::vector<std::string>& names, const std::string& separator)
    {
        std::string out;
        for (std::size_t i = 0; i < names.size(); ++i)
            out += (i ? separator : "") + names[i];
        return out;
    }
    void Start()
    {
        Host().InitStart([this] { ++doneCalls; });
    }
    // One frame long enough for the pause to be over: the walk resumes for one batch.
    static void NextBatch() { engine::Runtime::Tick(0.05f); }

    int doneCalls = 0;
};

TEST_F(ScriptLoadingTest, CrLfListsRunAboutFiveScriptsPerBatch)
{
    // Twelve names joined by CR LF: 23 entries, the empty ones counting towards each ten.
    Script("LuaFileList.lua", Join(RecordingScripts(12), "\r\n"));
    Start();
    EXPECT_EQ(LoadedCount(), 5);
    engine::Runtime::Tick(0.01f); // the pause is not over yet
    EXPECT_EQ(LoadedCount(), 5);
    NextBatch();
    EXPECT_EQ(LoadedCount(), 10);
    EXPECT_EQ(doneCalls, 0);
    EXPECT_EQ(LuaLooper::GetInstance().luaState, nullptr);
    NextBatch();
    EXPECT_EQ(LoadedCount(), 12);
    EXPECT_EQ(Eval<std::string>("return table.concat(Loaded, ',')"), "s1,s2,s3,s4,s5,s6,s7,s8,s9,s10,s11,s12");
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(LuaLooper::GetInstance().luaState, Host().GetState());
    EXPECT_EQ(engine::GameObject::Find("WalkCoroutine"), nullptr);
}

TEST_F(ScriptLoadingTest, ListOfAMultipleOfTenPausesOnceMoreBeforeDone)
{
    Script("LuaFileList.lua", Join(RecordingScripts(20), "\n"));
    Start();
    EXPECT_EQ(LoadedCount(), 10);
    NextBatch();
    EXPECT_EQ(LoadedCount(), 20);
    EXPECT_EQ(doneCalls, 0);
    engine::Runtime::Tick(0.01f);
    EXPECT_EQ(doneCalls, 0);
    NextBatch();
    EXPECT_EQ(doneCalls, 1);
    NextBatch();
    EXPECT_EQ(doneCalls, 1);
}

TEST_F(ScriptLoadingTest, CommentAndEmptyEntriesNeverReachTheFileOperation)
{
    Recording("a");
    Recording("b");
    // A file named like the comment line would run if the line reached the file operation; an
    // empty entry would fail as a missing file.
    Script("--a", "Loaded = { 'comment' }");
    Script("-- a", "Loaded = { 'comment' }");
    Script("LuaFileList.lua", "a\n--a\n\n-- a\nb\n");
    Start();
    EXPECT_EQ(Eval<std::string>("return table.concat(Loaded, ',')"), "a,b");
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0u);
}

TEST_F(ScriptLoadingTest, MissingFileListStopsBeforeAnything)
{
    Start();
    EXPECT_EQ(doneCalls, 0);
    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries().back().condition, "LuaManager StartMian Load filelist file not Exist ");
    EXPECT_EQ(log.entries().back().type, engine::LogType::Error);
    NextBatch();
    EXPECT_EQ(doneCalls, 0);
    EXPECT_EQ(LuaLooper::GetInstance().luaState, nullptr);
}

TEST_F(ScriptLoadingTest, AFailingListedScriptStopsTheLoading)
{
    struct Case
    {
        const char* what;
        const char* code; // null: the file is missing
        const char* expected;
    };
    const Case cases[] = {
        {"missing", nullptr, "cannot open bad: No such file or directory"},
        {"compile error", "local x = = 1", "bad.lua:1:"},
        {"runtime error", "error('bad script ran')", "bad script ran"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LuaManager::ResetForTests();
        engine::Runtime::Reset();
        log.Clear();
        std::filesystem::remove_all(dir.path() / "Hearthkit");
        Recording("a");
        Recording("c");
        if (c.code)
            Script("bad.lua", c.code);
        // Twelve entries, so that the loading would go on after a pause.
        Script("LuaFileList.lua", "a\nbad\nc\n\n\n\n\n\n\n\n\nc");
        doneCalls = 0;
        const std::size_t raised = LuaScriptException::RaisedCount();
        Start();
        NextBatch();
        NextBatch();
        EXPECT_EQ(Eval<std::string>("return table.concat(Loaded, ',')"), "a");
        EXPECT_EQ(doneCalls, 0);
        EXPECT_EQ(LuaLooper::GetInstance().luaState, nullptr);
        EXPECT_EQ(LuaScriptException::RaisedCount(), raised + 1);
        ASSERT_EQ(log.Count(engine::LogType::Exception), 1u);
        bool found = false;
        for (const LogEntry& e : log.entries())
            if (e.type == engine::LogType::Exception)
                found = e.condition.find(c.expected) != std::string::npos;
        EXPECT_TRUE(found) << c.expected;
    }
}

TEST_F(ScriptLoadingTest, NothingLoadsWithoutTheFileList)
{
    AppConst::UseFileList = false;
    Recording("a");
    Script("LuaFileList.lua", "a");
    Start();
    NextBatch();
    EXPECT_EQ(LoadedCount(), 0);
    EXPECT_EQ(doneCalls, 0);
}

TEST_F(ScriptLoadingTest, RequireReadsDottedNamesThroughTheReader)
{
    Script("ui/login.lua", "return { title = 'login' }");
    Script("main.lua", "local login = require 'ui.login' return login.title, require('ui.login') == login");
    std::vector<lua::LuaValue> results = Host().DoFile("main");
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].String(), "login");
    EXPECT_TRUE(results[1].Boolean());

    Script("broken.lua", "require 'ui.nothing'");
    try
    {
        Host().DoFile("broken");
        FAIL() << "no error";
    }
    catch (const LuaScriptException& e)
    {
        // The reader's places tried, under the slash form of the name.
        EXPECT_NE(std::string(e.what()).find("ui/nothing"), std::string::npos) << e.what();
    }
}
} // namespace
} // namespace hk::test
