#pragma once
// Frame time, advanced by the runtime once per frame (Runtime::Tick). During the fixed-step
// pass deltaTime is the fixed step and time the fixed-step clock, as game code expects there.

namespace hk::engine
{
class Time
{
public:
    static float deltaTime();
    static float unscaledDeltaTime();
    static float time();
    static double timeAsDouble();
    static float unscaledTime();
    static double unscaledTimeAsDouble();
    static float fixedTime();
    // Seconds since start, counted in frame steps: deterministic under explicit steps, and the
    // wall clock when the runtime is driven in real time.
    static float realtimeSinceStartup();
    // Frames begun so far; 1 during the first frame.
    static int frameCount();
    static bool inFixedTimeStep();

    static float timeScale();
    // Negative values count as 0 (time stands still, fixed steps stop).
    static void SetTimeScale(float scale);
    static float fixedDeltaTime();
    // Values of 0 or less are ignored.
    static void SetFixedDeltaTime(float step);
    // Fixed steps run at most this many times per frame; the rest of a long frame is dropped
    // so that a slow frame cannot snowball.
    static int maximumFixedStepsPerFrame();
    static void SetMaximumFixedStepsPerFrame(int steps);

    static constexpr float DEFAULT_FIXED_DELTA_TIME = 0.02f;
    static constexpr int DEFAULT_MAXIMUM_FIXED_STEPS = 16;

private:
    friend class Runtime;
    // The runtime's side: frame start, each fixed step, and the reset of tests.
    static void BeginFrame(float unscaledDelta);
    // The number of fixed steps this frame owes, taken from the accumulator.
    static int TakeFixedSteps();
    static void BeginFixedStep();
    static void EndFixedSteps();
    static void ResetAll();
};
} // namespace hk::engine
