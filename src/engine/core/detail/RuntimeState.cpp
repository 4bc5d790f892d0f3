/*
 * Builds the engine's single shared state on demand; the scheduler accessor returns its member.
 */
#include "engine/core/detail/RuntimeState.h"

namespace hk::engine::detail
{
RuntimeState& State()
{
    static RuntimeState* state = new RuntimeState;
    return *state;
}

RoutineScheduler& RoutineScheduler::Get()
{
    return State().routines;
}
} // namespace hk::engine::detail
