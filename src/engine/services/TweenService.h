#pragma once
// Value tweens driven by game time: a float that moves linearly from a start to an end value
// over a duration. The runtime steps every running tween once per frame, after the routines,
// by the frame's scaled time; each step hands the new value to the update callback, and the
// step that reaches the end value also runs the completion callback, after which the tween
// is gone. A callback that throws is logged and the tween goes on. Main thread only.

#include <cstddef>
#include <functional>

namespace hk::engine
{
class TweenService
{
public:
    using OnUpdate = std::function<void(float value)>;
    using OnComplete = std::function<void()>;

    // Starts a tween that first steps in the next frame; a duration of 0 or less reaches the
    // end value at that first step.
    static void To(float from, float to, float duration, OnUpdate onUpdate, OnComplete onComplete);
    // Running tweens.
    static std::size_t Count();

    // Called by the runtime.
    static void Step(float deltaTime);
    // Forgets every tween (tests, and the runtime's reset).
    static void Clear();
};
} // namespace hk::engine
