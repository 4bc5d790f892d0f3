/*
 * Passes a behaviour's enabling and routine calls on to the life-cycle code and to the routine
 * scheduler in the shared runtime state. The one decision made here is that routines start only on
 * an active game object.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/detail/Lifecycle.h"
#include "engine/core/detail/RuntimeState.h"

namespace hk::engine
{
Behaviour::~Behaviour()
{
    // Normally done by the destruction path already; kept for objects freed with their scene.
    auto& state = detail::State();
    // Both hold on to behaviours by address, so they must let go before the memory is freed.
    state.routines.StopAll(*this);
    detail::Lifecycle::Unschedule(*this);
}

void Behaviour::SetEnabled(bool enabled)
{
    detail::Lifecycle::SetEnabled(*this, enabled);
}

Coroutine Behaviour::StartCoroutine(Routine routine)
{
    // A behaviour attached to no game object counts as inactive too.
    GameObject* go = gameObject();
    if (!go || !go->activeInHierarchy())
    {
        Debug::LogError("Coroutine couldn't be started because the game object '" + name() + "' is inactive!");
        return {};
    }
    return detail::State().routines.Start(*this, std::move(routine));
}

void Behaviour::StopCoroutine(const Coroutine& routine)
{
    detail::State().routines.Stop(routine, *this);
}

void Behaviour::StopAllCoroutines()
{
    detail::State().routines.StopAll(*this);
}
} // namespace hk::engine
