#pragma once
// The state behind Runtime: the running scene, the per-frame callback lists, the routine
// scheduler and the destruction queues. Internal to the engine's sources.

#include "engine/core/Ref.h"
#include "engine/core/Scene.h"
#include "engine/core/detail/CallbackList.h"
#include "engine/core/detail/RoutineScheduler.h"

#include <vector>

namespace hk::engine::detail
{
enum ListKind : int
{
    LIST_START,
    LIST_FIXED_UPDATE,
    LIST_UPDATE,
    LIST_LATE_UPDATE,
    LIST_GUI,
    LIST_COUNT,
};

struct TimedDestroy
{
    Ref<Object> object;
    double due;
};

struct RuntimeState
{
    Scene scene{true};
    CallbackList lists[LIST_COUNT] = {CallbackList(LIST_START), CallbackList(LIST_FIXED_UPDATE),
                                      CallbackList(LIST_UPDATE), CallbackList(LIST_LATE_UPDATE),
                                      CallbackList(LIST_GUI)};
    RoutineScheduler routines;
    std::vector<Ref<Object>> destroyQueue;
    std::vector<TimedDestroy> timedDestroys;
    bool inTick = false;
    bool quitting = false;
};

// Created on first use and never destroyed, so that objects freed during process exit still
// find it.
RuntimeState& State();
} // namespace hk::engine::detail
