#include "engine/services/PlayerPrefs.h"
#include "res/ConfigArchive.h"
#include "script/api/ScriptApi.h"
#include "script/binding/LuaState.h"
#include "ui/EventDispatcher.h"
#include "ui/I18N.h"
#include "ui/LanguageMgr.h"

#include <gtest/gtest.h>

namespace hk
{
namespace
{
using engine::LogType;

class UiApiTest : public test::ConfigArchiveTest
{
protected:
    void SetUp() override
    {
        ConfigArchiveTest::SetUp();
        LanguageMgr::instance().language = LanguageType::ZH_CN;
        PutConfig({{"i18nAppStrings.xml", R"(<root>
            <item key="1" value_zh="你好 {0}" english="Hello {0}, {1:N1}"/>
            <item key="2" value_zh="1:甲;2:乙" english="1:A;2:B"/>
            <item key="14701" english="no {0}"/></root>)"}});
        RegisterUiApi(state);
    }
    void TearDown() override
    {
        // Handlers registered by scripts refer to functions in state, which is destroyed after
        // TearDown; the dispatcher would otherwise keep them beyond its end.
        EventDispatcher::instance().ClearEvents("SCRIPT_EVENT");
        EventDispatcher::instance().ClearEvents("LANGUAGE_TYPE_CHANGED");
        LanguageMgr::instance().language = LanguageType::ZH_CN;
        ConfigArchiveTest::TearDown();
    }

    // Takes the first returned value as a string, so scripts with several results join them with
    // table.concat.
    std::string Run(const std::string& code) { return state.DoString(code).at(0).String(); }

    lua::LuaState state;
};

TEST_F(UiApiTest, ScriptsReadLocalisedStringsInTheCurrentLanguage)
{
    // The first text is read before the language changes, the others after it. A Lua table
    // supplies the format arguments: 2.25 under N1 rounds to 2.3. A separator may be a
    // one-character string or a byte code, and the last call finds no entry 3 in "1:A;2:B", so
    // string 14701 gives "no 3".
    EXPECT_EQ(Run(R"(
        I18N.instance:Reload()
        local zh = I18N.GetStr(1)
        LanguageMgr.instance.language = 2
        return table.concat({zh, I18N.GetStr(1, {"Ann", 2.25}), I18N.instance:GetString(1),
            I18N.instance:getResString(1, {"Bo", 1}), tostring(LanguageMgr.instance.languageIndex),
            I18N.instance:getResString({true, false}, {2, "!"}),
            I18N.instance:getSeparateResString(2, 2, ";", ":", false),
            I18N.instance:getSeparateResString(2, 3, string.byte(";"), string.byte(":"), true)}, "|")
    )"),
              "你好 {0}|Hello Ann, 2.3|Hello {0}, {1:N1}|Hello Bo, 1.0|2|1:A;2:B!|B|no 3");
    EXPECT_EQ(LanguageMgr::instance().language, LanguageType::English);

    // Wrong arguments are Lua errors with the native message.
    EXPECT_THROW(state.DoString(R"(I18N.instance:getSeparateResString(2, 2, ";;", ":", false))"), lua::LuaException);
    // The text "x" is flagged as an id but holds no integer; the native exception reaches the
    // script as a Lua error.
    EXPECT_THROW(state.DoString(R"(I18N.instance:getResString({true}, {"x"}))"), lua::LuaException);
    // languageIndex can be read but not assigned; scripts write language instead.
    EXPECT_THROW(state.DoString("LanguageMgr.instance.languageIndex = 1"), lua::LuaException);
}

TEST_F(UiApiTest, ScriptHandlersRegisterDispatchAndUnregister)
{
    // A bare function is accepted in place of a MyEventHandler, and nil registers nothing. The
    // first dispatch reaches both handlers, the second just plain and the third none. Panel's
    // handler is removed through a newly built wrapper that equals the registered one.
    state.DoString(R"(
        seen = {}
        Panel = { name = "panel" }
        function Panel:OnEvent(a, b) seen[#seen + 1] = self.name .. ":" .. tostring(a) .. ":" .. tostring(b) end
        function plain(a) seen[#seen + 1] = "plain:" .. tostring(a) end
        local d = EventDispatcher.instance
        d:Regist("SCRIPT_EVENT", MyEventHandler(Panel.OnEvent, Panel))
        d:Regist("SCRIPT_EVENT", plain)
        d:Regist("SCRIPT_EVENT", nil)
        d:DispatchEvent("SCRIPT_EVENT", 1, "x")
        d:UnRegist("SCRIPT_EVENT", MyEventHandler(Panel.OnEvent, Panel))
        d:DispatchEvent("SCRIPT_EVENT", 2)
        d:UnRegist("SCRIPT_EVENT", plain)
        d:DispatchEvent("SCRIPT_EVENT", 3)
    )");
    EXPECT_EQ(Run("return table.concat(seen, ',')"), "panel:1:x,plain:1,plain:2");
    EXPECT_EQ(EventDispatcher::instance().HandlerCount("SCRIPT_EVENT"), 0u);
}

TEST_F(UiApiTest, ALanguageChangeFromAScriptReachesScriptHandlers)
{
    // ChangeLanguageType writes to the preferences, so a store must be open before the script
    // runs.
    test::TempDir prefs;
    engine::PlayerPrefs::Open(prefs.path() / "prefs.db");
    // The order of registration matters: a failing handler ends the dispatch, so the recording one
    // has to come first. The failure is logged and does not reach the script, whose
    // ChangeLanguageType call returns normally.
    state.DoString(R"(
        I18N.instance:Reload()
        texts = {}
        EventDispatcher.instance:Regist("LANGUAGE_TYPE_CHANGED", function() texts[#texts + 1] = I18N.GetStr(1) end)
        EventDispatcher.instance:Regist("LANGUAGE_TYPE_CHANGED", function() error("handler fails") end)
        LanguageMgr.instance:ChangeLanguageType(2)
    )");
    // The handler saw the English text, so the language was already changed when the event was
    // dispatched.
    EXPECT_EQ(Run("return table.concat(texts, ',')"), "Hello {0}, {1:N1}");
    EXPECT_EQ(engine::PlayerPrefs::GetString("LANGUAGE_TYPE"), "2");
    EXPECT_EQ(log.Count(LogType::Error), 1u);
    EXPECT_TRUE(log.Contains("DispatchEvent Error, Event:LANGUAGE_TYPE_CHANGED, Error:"));
    engine::PlayerPrefs::DeleteAll();
    // The store is closed while its temporary directory still exists; prefs is destroyed when the
    // test body ends.
    engine::PlayerPrefs::Close();
}
} // namespace
} // namespace hk
