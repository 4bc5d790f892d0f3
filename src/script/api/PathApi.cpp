/*
 * Registers AStar with Lua: scripts take the shared instance from `getInstance` or construct their
 * own, then supply data and read or change positions through its methods.
 */
#include "path/AStar.h"
#include "script/api/MathValues.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

namespace hk
{
void RegisterPathApi(lua::LuaState& state)
{
    lua::Class<AStar>(state, "AStar")
        .Constructor<>()
        .Static("getInstance", []() { return &AStar::getInstance(); })
        .Method<&AStar::SetData>("SetData")
        .Method<&AStar::AddET>("AddET")
        .Method<&AStar::SetETPos>("SetETPos")
        .Method<&AStar::GetETPos>("GetETPos")
        .Method<&AStar::ChangeETPos>("ChangeETPos");
}
} // namespace hk
