/*
 * Runs the start-up in two halves with the update panel between them. Awake performs the first
 * half and hands the panel a callback; that callback initialises the resource services and starts
 * the game through the facade, which receives the function that calls the Lua entry points. Each
 * stage leaves its name in a static list, and missing pieces go into a second list without
 * stopping the sequence. The frame methods only pass their call on to the facade.
 */
#include "app/StartUp.h"

#include "app/AppConst.h"
#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/GameLogger.h"
#include "audio/AudioMgr.h"
#include "diag/LogCat.h"
#include "diag/ScreenCapture.h"
#include "engine/core/Application.h"
#include "net/ClientNet.h"
#include "res/AssetBundleMgr.h"
#include "res/ResourceManager.h"
#include "res/SpriteManager.h"
#include "script/LuaCall.h"
#include "script/LuaFileUtils.h"
#include "script/LuaManager.h"
#include "timing/TimerThread.h"
#include "ui/I18N.h"
#include "ui/LanguageMgr.h"
#include "ui/PanelMgr.h"
#include "update/HotUpdatePanel.h"
#include "update/VersionMgr.h"

namespace hk
{
StartUp* StartUp::getInstance()
{
    return instance.Get();
}

void StartUp::Awake()
{
    instance = this;
    // Both lists are static and outlive the object, so they are emptied before the first step is
    // recorded.
    s_steps.clear();
    s_problems.clear();
    InitBeforeHotUpdate();
    // The update panel takes over here and calls back once the resources are current; never
    // while a forced application update is pending.
    Step("HotUpdatePanel.Show");
    HotUpdatePanel::Show(
        [self = engine::Ref<StartUp>(this)]
        {
            if (StartUp* startUp = self.Get())
            {
                startUp->InitAfterHotUpdate();
                startUp->StartGame();
            }
        });
}

void StartUp::Update()
{
    facade()->UpdateEx();
}

void StartUp::LateUpdate()
{
    facade()->LateUpdateEx();
}

void StartUp::FixedUpdate()
{
    facade()->FixedUpdateEx();
}

void StartUp::InitBeforeHotUpdate()
{
    Step("NetworkMsgEventRegister");
    // Built here rather than with the object, and needed by the RegistNetworkMsgEvent step below.
    m_networkMsgEventRegister.emplace();
    Step("Application.targetFrameRate");
    engine::Application::SetTargetFrameRate(AppConst::GameFrameRate);
    Step("Screen.sleepTimeout");
    engine::Screen::SetSleepTimeout(engine::Screen::NeverSleep);
    Step("Application.runInBackground");
    engine::Application::SetRunInBackground(true);
    Step("GameLogger.Init");
    // Comes early so that messages from the later steps also reach the run's log file.
    GameLogger::Init();
    Step("LogCat.Init");
    LogCat::Init();
    Step("RegistNetworkMsgEvent");
    m_networkMsgEventRegister->RegistNetworkMsgEvent();
    Step("PanelMgr.Init");
    PanelMgr::instance().Init();
    Step("VersionMgr.Init");
    VersionMgr::instance().Init();
    Step("AssetBundleMgr.PreloadAssetBundles");
    AssetBundleMgr::instance().PreloadAssetBundles();
    // The gap is recorded and the sequence goes on; HasRequiredProblem reports it afterwards.
    if (!AssetBundleMgr::instance().normalCfgBundle())
        Problem(true, "normal_cfg.bundle: missing (the configuration archive)");
    Step("TimerThread.Init");
    TimerThread::instance().Init();
    Step("ClientNet.Init");
    ClientNet::instance()->Init();
    Step("ScreenCapture.Init");
    ScreenCapture::Init();
}

void StartUp::InitAfterHotUpdate()
{
    // The services that read the installed resources start here, after the update.
    Step("ResourceManager.Init");
    ResourceManager::instance().Init();
    Step("AudioMgr.Init");
    AudioMgr::instance().Init();
    Step("LanguageMgr.Init");
    LanguageMgr::instance().Init();
    Step("I18N.Init");
    I18N::instance().Init();
    Step("SpriteManager.Init");
    SpriteManager::instance().Init();
}

void StartUp::StartGame()
{
    // Built once and kept, so a repeated StartGame passes the same function again.
    if (!m_okCb)
        m_okCb = []
        {
            // An error inside Main.Init propagates and ends the chain here.
            VersionMgr::instance().OnGameStarting();
            const bool inited = CallMain("Main.Init", false);
            // CallMain stands first in the condition, so Main.Start is called even when Main.Init
            // did not run. The version manager hears of a started game only when both ran.
            if (CallMain("Main.Start", true) && inited)
                VersionMgr::instance().OnGameStarted();
            Step("AppQuitDefend.Init");
            AppQuitDefend::Init();
        };
    Step("AppFacade.StartUp");
    AppFacade::Instance().StartUp(m_okCb);
    CheckScripts();
}

bool StartUp::HasRequiredProblem()
{
    for (const StartProblem& p : s_problems)
        if (p.required)
            return true;
    return false;
}

void StartUp::Problem(bool required, std::string text)
{
    // Logged before the text is moved into the list.
    GameLogger::LogError("start-up: " + text);
    s_problems.push_back({required, std::move(text)});
}

bool StartUp::CallMain(const char* name, bool required)
{
    if (!LuaManager::GetInstance().GetFunction(name, false))
        Problem(required, std::string(name) + ": no such Lua function");
    // The step is recorded even for a missing function, so the list shows what was attempted, not
    // what succeeded.
    Step(name);
    return LuaCall::CallFunc(name).has_value();
}

void StartUp::CheckScripts()
{
    LuaFileUtils& files = LuaFileUtils::Instance();
    // At most one problem is reported: the file list is looked at only when the archive is not
    // already found missing.
    if (files.beZip && files.luaBundleList().empty())
        Problem(true, std::string(LuaFileUtils::LUA_BUNDLE) + ": missing (the script archive)");
    else if (AppConst::UseFileList && !files.ReadFile(AppConst::LuaFileListName))
        Problem(true, AppConst::LuaFileListName + ": missing (the script file list)");
}
} // namespace hk
