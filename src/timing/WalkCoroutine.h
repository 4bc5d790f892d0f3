#pragma once
// Calls a step function with 0, 1, 2 ... until it answers false, pausing `interval` seconds of
// game time after every `step`-th call, so that a long series of work items spreads over
// frames. The first calls run inside the call that starts the walk, up to the first pause.

#include "engine/core/Behaviour.h"

#include <functional>

namespace hk
{
class WalkCoroutine : public engine::Behaviour
{
public:
    using StepFunc = std::function<bool(int)>;

    // Starts a walk on a new scene object "WalkCoroutine", which the walk destroys at its end.
    static void DoWalk(float interval, int step, StepFunc cb);
    // Starts a walk on this behaviour; its end destroys this behaviour's game object.
    void Init(float interval, int step, StepFunc cb);

private:
    engine::Routine Walk(float interval, int step, StepFunc cb);
};
} // namespace hk
