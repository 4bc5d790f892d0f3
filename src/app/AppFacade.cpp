#include "app/AppFacade.h"

#include "app/Base.h"

namespace hk
{
AppFacade& AppFacade::Instance()
{
    static AppFacade* instance = new AppFacade; // lives until the process ends
    return *instance;
}

void AppFacade::StartUp(std::function<void()> okCb)
{
    m_isStartUp = true;
    // The script host loads the listed scripts here and calls okCb after the last one; with
    // no script host in the build the scripts count as loaded at once.
    if (okCb)
        okCb();
}

AppFacade* Base::facade()
{
    if (!m_Facade)
        m_Facade = &AppFacade::Instance();
    return m_Facade;
}
} // namespace hk
