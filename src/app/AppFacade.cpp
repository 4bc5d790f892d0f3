/*
 * Starts the script host in stages, relays the three frame ticks to LuaLooper and closes both in
 * turn. The last stage of StartUp waits in the callback given to InitStart, where the network's
 * OnInit comes before okCb.
 */
#include "app/AppFacade.h"

#include "app/Base.h"
#include "app/StartUp.h"
#include "net/NetworkManager.h"
#include "script/LuaFileUtils.h"
#include "script/LuaLooper.h"
#include "script/LuaManager.h"

namespace hk
{
AppFacade& AppFacade::Instance()
{
    static AppFacade* instance = new AppFacade; // lives until the process ends
    return *instance;
}

void AppFacade::StartUp(std::function<void()> okCb)
{
    // Marks the start as begun, not as finished.
    m_isStartUp = true;
    // Name lookup before "::" skips functions, so this is the class StartUp and not the method
    // being defined.
    StartUp::Step("LuaFileUtils.Init");
    LuaFileUtils::Instance().Init();
    StartUp::Step("NetworkManager");
    NetworkManager::GetInstance();
    StartUp::Step("LuaManager");
    LuaManager::GetInstance();
    StartUp::Step("LuaManager.InitStart");
    LuaManager::GetInstance().InitStart(
        [okCb = std::move(okCb)]
        {
            StartUp::Step("NetworkManager.OnInit");
            NetworkManager::GetInstance()->OnInit();
            if (okCb)
                okCb();
        });
}

void AppFacade::UpdateEx()
{
    LuaLooper::GetInstance().UpdateEx();
}

void AppFacade::LateUpdateEx()
{
    LuaLooper::GetInstance().LateUpdateEx();
}

void AppFacade::FixedUpdateEx()
{
    LuaLooper::GetInstance().FixedUpdateEx();
}

void AppFacade::Close()
{
    LuaLooper::GetInstance().Destroy();
    // Asked first, so that closing without a script manager skips this step.
    if (LuaManager::Exists())
        LuaManager::GetInstance().Close();
}

AppFacade* Base::facade()
{
    if (!m_Facade)
        m_Facade = &AppFacade::Instance();
    return m_Facade;
}
} // namespace hk
