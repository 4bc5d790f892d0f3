#include "UpdateTestSupport.h"
#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/AppRegistration.h"
#include "app/GameLogger.h"
#include "app/GlobalObjs.h"
#include "app/Settings.h"
#include "app/StartUp.h"
#include "engine/core/SceneLoader.h"
#include "engine/services/ManualTimeService.h"
#include "script/LuaScriptException.h"
#include "script/host/ScriptHostFixture.h"
#include "timing/TimerThread.h"
#include "ui/PanelMgr.h"
#include "update/HotUpdatePanel.h"
#include "update/UpdateRollback.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace hk
{
namespace
{
const char* SCENE = R"({"objects": [
    {"name": "UICamera", "components": [{"type": "Camera"}]},
    {"name": "Canvas", "transform": {"type": "RectTransform"}, "components": [{"type": "Canvas"}], "children": [
        {"name": "BgPanel"}, {"name": "GamePanel"}, {"name": "WindowPanel"}, {"name": "TopPanel"}]},
    {"name": "Effects", "children": [{"name": "Spark", "active": false}]},
    {"name": "GameManager", "components": [{"type": "StartUp", "fields": {"paritcles": ["Effects/Spark"]}}]}
]})";

// Scripts record every entry point they see, with its argument count, in the global Calls.
const char* MAIN = R"lua(
Calls = Calls or {}
local function record(name) return function(...) Calls[#Calls + 1] = name .. "/" .. select("#", ...) end end
Main = { Init = record("Main.Init"), Start = record("Main.Start") }
Network = { OnInit = record("Network.OnInit") }
Ticks.update:Add(function() TickCount = (TickCount or 0) + 1 end)
Ticks.lateUpdate:Add(function() LateCount = (LateCount or 0) + 1 end)
Ticks.fixedUpdate:Add(function() FixedCount = (FixedCount or 0) + 1 end)
)lua";

// The start-up's steps in their fixed order, as the sequence records them. One row per step:
// a step that is removed, added or moved shows here.
const std::vector<std::string> STEPS = {
    // before the hot update
    "NetworkMsgEventRegister",
    "Application.targetFrameRate",
    "Screen.sleepTimeout",
    "Application.runInBackground",
    "GameLogger.Init",
    "LogCat.Init",
    "RegistNetworkMsgEvent",
    "PanelMgr.Init",
    "VersionMgr.Init",
    "AssetBundleMgr.PreloadAssetBundles",
    "TimerThread.Init",
    "ClientNet.Init",
    "ScreenCapture.Init",
    "HotUpdatePanel.Show",
    // after it
    "ResourceManager.Init",
    "AudioMgr.Init",
    "LanguageMgr.Init",
    "I18N.Init",
    "SpriteManager.Init",
    // the game
    "AppFacade.StartUp",
    "LuaFileUtils.Init",
    "NetworkManager",
    "LuaManager",
    "LuaManager.InitStart",
    "NetworkManager.OnInit",
    "Main.Init",
    "Main.Start",
    "AppQuitDefend.Init",
};

class StartUpTest : public test::ScriptHostTest
{
protected:
    StartUpTest()
    {
        engine::TimeService::Install(m_clock);
        test::WriteFile(dir.path() / "Resources" / "version.json",
                        R"({"app_version": "1.0.0.0", "res_version": "1.0.0.0"})");
        AppFacade::Instance().m_isStartUp = false;
        engine::Application::SetWantsToQuit(nullptr);
        engine::Application::ResetQuit();
        RegisterAppComponents();
        // The update server answers that nothing is to update, unless a test says otherwise.
        m_updateServer.Put("/update_list2.json", "[]");
        Settings::Instance().LoadText(nlohmann::json{{"WebUrl", m_updateServer.Url("/")}}.dump(), "settings.json");
    }
    ~StartUpTest() override
    {
        engine::Application::SetWantsToQuit(nullptr);
        engine::Application::ResetQuit();
        GameLogger::Shutdown();
        TimerThread::instance().Reset();
        engine::Runtime::Reset();
        engine::TimeService::Install(nullptr);
        PanelMgr::instance().m_panelMap.clear();
        HotUpdatePanel::m_cb = nullptr;
        Settings::Instance().Clear();
    }

    void LoadScene() { engine::SceneLoader::LoadSceneText(SCENE, "scene.json"); }
    // Frames until the scripts' pause between batches has passed several times over.
    void RunFrames(int count)
    {
        for (int i = 0; i < count; ++i)
            engine::Runtime::Tick(1.0f / 60);
    }
    // Main, then enough skipped lines that the list ends after the first pause.
    void LongList(const std::string& last = "")
    {
        std::string list = "Main\n";
        for (int i = 0; i < 10; ++i)
            list += "--\n";
        Script("LuaFileList.lua", list + last);
    }
    std::string Calls() { return Eval<std::string>("return table.concat(Calls or {}, ',')"); }

    std::shared_ptr<engine::ManualTimeService> m_clock = std::make_shared<engine::ManualTimeService>();
    test::FaultServer m_updateServer;
};

TEST_F(StartUpTest, TheFirstPhaseRunsInOrderAndTheGameStartsAfterTheScriptsLoad)
{
    Script("LuaFileList.lua", "Main\n");
    Script("Main.lua", MAIN);
    EXPECT_EQ(StartUp::getInstance(), nullptr);
    LoadScene();

    StartUp* startUp = StartUp::getInstance();
    ASSERT_NE(startUp, nullptr);
    ASSERT_EQ(startUp->paritcles.size(), 1u);
    EXPECT_EQ(startUp->paritcles[0]->name(), "Spark");
    EXPECT_EQ(engine::Application::targetFrameRate(), 60);
    EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::NeverSleep);
    EXPECT_TRUE(engine::Application::runInBackground());
    ASSERT_NE(GlobalObjs::s_topPanel.Get(), nullptr) << "the panel manager took the layer roots";
    EXPECT_EQ(GlobalObjs::s_bgPanel->gameObject()->name(), "BgPanel");
    // The update panel ran between the phases: asked once, nothing to update, hidden.
    EXPECT_EQ(m_updateServer.Requests().size(), 1u);
    BasePanel* panel = PanelMgr::instance().GetPanelById(HotUpdatePanel::PANEL_ID);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_state, 0);
    TagTimer oneSecond;
    EXPECT_TRUE(TimerThread::instance().FindEntry(0, oneSecond));
    // The logger starts before the archive preload, so the preload's report is in the file.
    EXPECT_NE(test::ReadFile(GameLogger::s_logFileSavePath).find("normal_cfg.bundle"), std::string::npos);
    // The audio service started after the update, with its channels.
    EXPECT_TRUE(engine::GameObject::Find("AudioChannelRoot/MusicChannel_3"));

    // A list shorter than one batch loads within the creation callback.
    EXPECT_TRUE(AppFacade::Instance().m_isStartUp);
    EXPECT_EQ(Calls(), "Network.OnInit/0,Main.Init/0,Main.Start/0");
    EXPECT_NE(LuaLooper::GetInstance().luaState, nullptr);
    EXPECT_EQ(StartUp::Steps(), STEPS);
    // The test package has no configuration archive; everything else it needs is there.
    ASSERT_EQ(StartUp::Problems().size(), 1u);
    EXPECT_TRUE(StartUp::Problems()[0].required);
    EXPECT_EQ(StartUp::Problems()[0].text, "normal_cfg.bundle: missing (the configuration archive)");
    // Every kind of tick is forwarded: three frames of 1/60 s hold three fixed steps of 0.02 s at most.
    RunFrames(3);
    EXPECT_EQ(Eval<double>("return TickCount"), 3);
    EXPECT_EQ(Eval<double>("return LateCount"), 3);
    EXPECT_GE(Eval<double>("return FixedCount or 0"), 1);
    EXPECT_EQ(Calls(), "Network.OnInit/0,Main.Init/0,Main.Start/0");
    EXPECT_EQ(StartUp::Steps(), STEPS) << "nothing runs twice";
}

TEST_F(StartUpTest, AForcedApplicationUpdateStopsTheStartBeforeTheScripts)
{
    Script("LuaFileList.lua", "Main\n");
    Script("Main.lua", MAIN);
    m_updateServer.Put("/update_list2.json", test::ListOf({test::ListEntry("1.0.0.1", "https://example.org/app", {})}));
    LoadScene();
    RunFrames(30);

    EXPECT_EQ(m_updateServer.Requests().size(), 1u) << "the list was asked for";
    EXPECT_TRUE(log.Contains("必须整包更新，强制，没有【下次】按钮"));
    EXPECT_FALSE(AppFacade::Instance().m_isStartUp) << "StartGame never ran";
    EXPECT_EQ(LuaLooper::GetInstance().luaState, nullptr);
    BasePanel* panel = PanelMgr::instance().GetPanelById(HotUpdatePanel::PANEL_ID);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->m_state, 1) << "the panel stays on the screen";
    EXPECT_EQ(panel->transform()->parent(), GlobalObjs::s_topPanel.Get());
}

TEST_F(StartUpTest, TicksBeforeTheScriptsAreLoadedReachNoScript)
{
    LongList();
    Script("Main.lua", MAIN);
    LoadScene();
    EXPECT_TRUE(AppFacade::Instance().m_isStartUp) << "true while the scripts still load";
    engine::Runtime::Tick(0.01f);
    EXPECT_EQ(LuaLooper::GetInstance().luaState, nullptr);
    EXPECT_EQ(Eval<double>("return TickCount or 0"), 0);
    EXPECT_EQ(Calls(), "");

    RunFrames(5);
    EXPECT_EQ(Calls(), "Network.OnInit/0,Main.Init/0,Main.Start/0");
    EXPECT_NE(LuaLooper::GetInstance().luaState, nullptr);
    EXPECT_EQ(log.Count(engine::LogType::Exception), 0u);
}

TEST_F(StartUpTest, TheQuitGuardIsInstalledOnlyAfterMainStartReturns)
{
    LongList("Quit\n");
    Script("Main.lua", MAIN);
    Script("Quit.lua", "AppQuitLogic = { Defend = function() Calls[#Calls + 1] = 'Defend' end }");
    LoadScene();
    EXPECT_TRUE(engine::Application::RequestQuit()) << "before the guard a request passes";
    engine::Application::ResetQuit();

    RunFrames(10);
    EXPECT_FALSE(engine::Application::RequestQuit());
    EXPECT_EQ(Calls(), "Network.OnInit/0,Main.Init/0,Main.Start/0,Defend");
}

TEST_F(StartUpTest, AnErrorInMainInitEndsTheChain)
{
    Script("LuaFileList.lua", "Main\n");
    Script("Main.lua", std::string(MAIN) + "Main.Init = function() error('broken init') end");
    LoadScene();
    RunFrames(10);
    EXPECT_EQ(Calls(), "Network.OnInit/0");
    EXPECT_TRUE(log.Contains("broken init"));
    EXPECT_TRUE(engine::Application::RequestQuit()) << "the guard was not installed";
}

TEST_F(StartUpTest, AMissingMainInitIsLoggedAndMainStartStillRuns)
{
    Script("LuaFileList.lua", "Main\n");
    Script("Main.lua", std::string(MAIN) + "Main.Init = nil");
    LoadScene();
    RunFrames(10);
    EXPECT_TRUE(log.Contains("Lua function Main.Init not exists"));
    EXPECT_EQ(Calls(), "Network.OnInit/0,Main.Start/0");
    ASSERT_EQ(StartUp::Problems().size(), 2u);
    EXPECT_FALSE(StartUp::Problems()[1].required) << "a strict run fails on it, a normal one goes on";
    EXPECT_EQ(StartUp::Problems()[1].text, "Main.Init: no such Lua function");
}
TEST_F(StartUpTest, TheGuardRefusesEvenWithoutDefendAndDoQuitAlwaysQuits)
{
    Script("LuaFileList.lua", "Main\n");
    Script("Main.lua", MAIN);
    LoadScene();
    Eval<double>("AppQuitLogic = nil return 0");
    EXPECT_FALSE(engine::Application::RequestQuit());
    EXPECT_TRUE(log.Contains("Lua function AppQuitLogic.Defend not exists"));
    AppQuitDefend::DoQuit();
    EXPECT_TRUE(engine::Application::quitRequested());

    engine::Application::ResetQuit();
    AppQuitDefend::DoQuit();
    EXPECT_TRUE(engine::Application::quitRequested()) << "DoQuit without Init";
}

// What the last update replaced is kept until "Main.Start" has returned, and marked as tried
// as soon as the game starts on it.
struct RollbackCase
{
    const char* name;
    const char* change;
    bool dropped;
};

class StartUpRollbackTest : public StartUpTest, public ::testing::WithParamInterface<RollbackCase>
{
};

TEST_P(StartUpRollbackTest, KeptUpdateFilesAreDroppedOnlyOnceMainStartReturns)
{
    Script("LuaFileList.lua", "Main\n");
    Script("Main.lua", std::string(MAIN) + GetParam().change);
    std::filesystem::create_directories(UpdateRollback::Folder());
    LoadScene();
    RunFrames(10);
    EXPECT_EQ(std::filesystem::exists(UpdateRollback::Folder()), !GetParam().dropped);
    EXPECT_EQ(std::filesystem::exists(UpdateRollback::Folder() / "started"), !GetParam().dropped);
}

INSTANTIATE_TEST_SUITE_P(Starts, StartUpRollbackTest,
                         ::testing::Values(RollbackCase{"normal", "", true},
                                           RollbackCase{"InitFails", "Main.Init = function() error('x') end", false},
                                           RollbackCase{"StartFails", "Main.Start = function() error('x') end", false},
                                           RollbackCase{"NoStart", "Main.Start = nil", false}),
                         [](const auto& test) { return std::string(test.param.name); });
} // namespace
} // namespace hk
