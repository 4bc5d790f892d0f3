#include "script/ScriptRegistration.h"

#include "engine/core/ComponentRegistry.h"
#include "script/CallLuaBehaviour.h"
#include "script/LuaBehaviour.h"

namespace hk
{
void RegisterScriptComponents()
{
    engine::ComponentRegistry::Register<LuaBehaviour>("LuaBehaviour", {engine::Field("data", &LuaBehaviour::data)});
    engine::ComponentRegistry::Register<CallLuaBehaviour>(
        "CallLuaBehaviour", {
                                engine::Field("luaFunName", &CallLuaBehaviour::luaFunName),
                                engine::Field("pamamList", &CallLuaBehaviour::pamamList),
                            });
}
} // namespace hk
