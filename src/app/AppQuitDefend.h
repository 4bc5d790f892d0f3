#pragma once
// The quit guard: once installed, every quit request goes to the scripts, which decide
// whether and how to quit.

namespace hk
{
class AppQuitDefend
{
public:
    // Installs the guard on the engine's quit request hook.
    static void Init();
    // The guard: asks "AppQuitLogic.Defend" and refuses the request.
    static bool DontQuit();
    // Removes the guard and asks the engine to quit; the request then passes.
    static void DoQuit();
};
} // namespace hk
