#pragma once
// The process-wide facade that starts the script host and relays the frame ticks into it.

#include <functional>

namespace hk
{
class AppFacade
{
public:
    static AppFacade& Instance();

    // Opens the script archives, creates the script host and loads the listed scripts over
    // the next frames; `okCb` runs after the last one, once the network bridge is initialised.
    void StartUp(std::function<void()> okCb);

    void UpdateEx();
    void LateUpdateEx();
    void FixedUpdateEx();

    // Detaches the ticks, then disposes of the Lua state.
    void Close();

    bool m_isStartUp = false;

private:
    AppFacade() = default;
};
} // namespace hk
