#include "app/StartUp.h"

#include "app/AppConst.h"
#include "app/AppFacade.h"
#include "app/GameLogger.h"
#include "engine/Application.h"
#include "res/AssetBundleMgr.h"
#include "res/ResourceManager.h"
#include "timing/TimerThread.h"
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
    // The update panel takes over here and calls back once the resources are current.
    InitAfterHotUpdate();
    StartGame();
}

void StartUp::InitBeforeHotUpdate()
{
    engine::Application::SetTargetFrameRate(AppConst::GameFrameRate);
    engine::Screen::SetSleepTimeout(engine::Screen::NeverSleep);
    engine::Application::SetRunInBackground(true);
    GameLogger::Init();
    VersionMgr::instance().Init();
    AssetBundleMgr::instance().PreloadAssetBundles();
    TimerThread::instance().Init();
}

void StartUp::InitAfterHotUpdate()
{
    // The services that read the installed resources start here, after the update.
    ResourceManager::instance().Init();
}

void StartUp::StartGame()
{
    if (!m_okCb)
        m_okCb = [] { GameLogger::Log("StartUp: game started"); };
    AppFacade::Instance().StartUp(m_okCb);
}
} // namespace hk
