#pragma once
// The process-wide facade that starts the script host and relays the frame ticks into it.

#include <functional>

namespace hk
{
class AppFacade
{
public:
    static AppFacade& Instance();

    // Starts the script host; `okCb` runs once the scripts are loaded.
    void StartUp(std::function<void()> okCb);

    bool m_isStartUp = false;

private:
    AppFacade() = default;
};
} // namespace hk
