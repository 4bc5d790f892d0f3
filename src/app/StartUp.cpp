#include "app/StartUp.h"

#include "app/AppConst.h"
#include "app/AppFacade.h"
#include "app/AppQuitDefend.h"
#include "app/GameLogger.h"
#include "diag/LogCat.h"
#include "audio/AudioMgr.h"
#include "diag/ScreenCapture.h"
#include "engine/core/Application.h"
#include "net/ClientNet.h"
#include "res/AssetBundleMgr.h"
#include "res/ResourceManager.h"
#include "res/SpriteManager.h"
#include "script/LuaCall.h"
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
    InitBeforeHotUpdate();
    // The update panel takes over here and calls back once the resources are current; never
    // while a forced application update is pending.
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
    m_networkMsgEventRegister.emplace();
    engine::Application::SetTargetFrameRate(AppConst::GameFrameRate);
    engine::Screen::SetSleepTimeout(engine::Screen::NeverSleep);
    engine::Application::SetRunInBackground(true);
    GameLogger::Init();
    LogCat::Init();
    m_networkMsgEventRegister->RegistNetworkMsgEvent();
    PanelMgr::instance().Init();
    VersionMgr::instance().Init();
    AssetBundleMgr::instance().PreloadAssetBundles();
    TimerThread::instance().Init();
    ClientNet::instance()->Init();
    ScreenCapture::Init();
}

void StartUp::InitAfterHotUpdate()
{
    // The services that read the installed resources start here, after the update.
    ResourceManager::instance().Init();
    AudioMgr::instance().Init();
    LanguageMgr::instance().Init();
    I18N::instance().Init();
    SpriteManager::instance().Init();
}

void StartUp::StartGame()
{
    if (!m_okCb)
        m_okCb = []
        {
            // An error inside Main.Init propagates and ends the chain here.
            VersionMgr::instance().OnGameStarting();
            const bool inited = LuaCall::CallFunc("Main.Init").has_value();
            if (LuaCall::CallFunc("Main.Start") && inited)
                VersionMgr::instance().OnGameStarted();
            AppQuitDefend::Init();
        };
    AppFacade::Instance().StartUp(m_okCb);
}
} // namespace hk
