/*
 * Makes four native classes visible to scripts, each through one chained registration on the given
 * Lua state. Two of them mainly publish static data, one is known only by its base class, and one
 * offers static calls for holding back or letting through an application quit. Nothing is kept
 * here: later script accesses go through the binder straight to the native statics and functions.
 */
#include "app/AppConst.h"
#include "app/AppQuitDefend.h"
#include "app/Base.h"
#include "app/GlobalObjs.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

namespace hk
{
void RegisterAppApi(lua::LuaState& state)
{
    // Constants are handed over by value while registering, whereas static properties are bound to
    // the variable's address and so follow later changes. Those marked lua::rw can also be
    // assigned from Lua.
    lua::Class<AppConst>(state, "AppConst", "Hearthkit")
        .Constructor<>()
        .Constant("DebugMode", AppConst::DebugMode)
        .Constant("ExampleMode", AppConst::ExampleMode)
        .Constant("TimerInterval", AppConst::TimerInterval)
        .Constant("GameFrameRate", AppConst::GameFrameRate)
        .StaticProperty<&AppConst::AppName>("AppName")
        .StaticProperty<&AppConst::LuaTempDir>("LuaTempDir")
        .StaticProperty<&AppConst::ExtName>("ExtName")
        .StaticProperty<&AppConst::AppPrefix>("AppPrefix")
        .StaticProperty<&AppConst::WebUrl>("WebUrl")
        .StaticProperty<&AppConst::FrameworkRoot>("FrameworkRoot")
        .StaticProperty<&AppConst::UserId>("UserId", lua::rw)
        .StaticProperty<&AppConst::SocketPort>("SocketPort", lua::rw)
        .StaticProperty<&AppConst::SocketAddress>("SocketAddress", lua::rw)
        .StaticProperty<&AppConst::UseFileList>("UseFileList", lua::rw)
        .StaticProperty<&AppConst::LuaFileListName>("LuaFileListName", lua::rw)
        .StaticProperty<&AppConst::LuaSecretKey>("LuaSecretKey", lua::rw);

    lua::Class<GlobalObjs>(state, "GlobalObjs")
        .Constructor<>()
        .StaticProperty<&GlobalObjs::s_canvas>("s_canvas", lua::rw)
        .StaticProperty<&GlobalObjs::s_uicamera>("s_uicamera", lua::rw)
        .StaticProperty<&GlobalObjs::s_topPanel>("s_topPanel", lua::rw)
        .StaticProperty<&GlobalObjs::s_windowPanel>("s_windowPanel", lua::rw)
        .StaticProperty<&GlobalObjs::s_gamePanel>("s_gamePanel", lua::rw)
        .StaticProperty<&GlobalObjs::s_bgPanel>("s_bgPanel", lua::rw);

    // No constructor is registered, so this entry only places the class under Behaviour.
    lua::Class<Base>(state, "Base", "Hearthkit").Base<engine::Behaviour>();

    lua::Class<AppQuitDefend>(state, "AppQuitDefend")
        .Constructor<>()
        .Static<&AppQuitDefend::Init>("Init")
        .Static<&AppQuitDefend::DontQuit>("DontQuit")
        .Static<&AppQuitDefend::DoQuit>("DoQuit");
}
} // namespace hk
