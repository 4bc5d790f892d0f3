/*
 * Fills static AppConst fields from the given Settings; until LoadSettings runs, the texts are
 * empty and SocketPort is 0, and a later call overwrites all five.
 */
#include "app/AppConst.h"

#include "app/Settings.h"
#include "engine/core/Application.h"

namespace hk
{
std::string AppConst::FrameworkRoot()
{
    return engine::Application::dataPath() + "/Hearthkit";
}

void AppConst::LoadSettings(const Settings& settings)
{
    ExtName = settings.GetString("ExtName");
    WebUrl = settings.GetString("WebUrl");
    LuaSecretKey = settings.GetString("LuaSecretKey");
    SocketAddress = settings.GetString("SocketAddress");
    SocketPort = settings.GetInt("SocketPort");
}
} // namespace hk
