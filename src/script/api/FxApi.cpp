/*
 * Registers ParticleManager with Lua, so that scripts reach the shared manager through `instance`,
 * or construct their own, and call its methods directly.
 */
#include "fx/ParticleManager.h"
#include "script/api/ScriptApi.h"
#include "script/binding/Binder.h"

namespace hk
{
void RegisterFxApi(lua::LuaState& state)
{
    lua::Class<ParticleManager>(state, "ParticleManager")
        .Constructor<>()
        .StaticProperty("instance", [] { return &ParticleManager::instance(); })
        .Method<&ParticleManager::PlayParticle>("PlayParticle")
        .Method<&ParticleManager::ClearCache>("ClearCache");
}
} // namespace hk
