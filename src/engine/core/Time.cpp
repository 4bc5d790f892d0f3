#include "engine/core/Time.h"

#include <algorithm>
#include <cmath>

namespace hk::engine
{
namespace
{
// Fixed steps are counted from an accumulator of game time; a step is owed once the
// accumulator comes within this margin of a whole step, so that float frame steps that add up
// to a step (three frames of 0.02/3 s) do not lose it to rounding.
constexpr double STEP_MARGIN = 1e-6;

struct TimeState
{
    double time = 0.0;
    double unscaledTime = 0.0;
    double fixedTime = 0.0;
    double accumulator = 0.0;
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    float fixedDeltaTime = Time::DEFAULT_FIXED_DELTA_TIME;
    int maxFixedSteps = Time::DEFAULT_MAXIMUM_FIXED_STEPS;
    int frameCount = 0;
    bool inFixedStep = false;
};

TimeState& S()
{
    static TimeState state;
    return state;
}
} // namespace

float Time::deltaTime()
{
    return S().inFixedStep ? S().fixedDeltaTime : S().deltaTime;
}

float Time::unscaledDeltaTime()
{
    return S().unscaledDeltaTime;
}

float Time::time()
{
    return static_cast<float>(timeAsDouble());
}

double Time::timeAsDouble()
{
    return S().inFixedStep ? S().fixedTime : S().time;
}

float Time::unscaledTime()
{
    return static_cast<float>(S().unscaledTime);
}

double Time::unscaledTimeAsDouble()
{
    return S().unscaledTime;
}

float Time::fixedTime()
{
    return static_cast<float>(S().fixedTime);
}

float Time::realtimeSinceStartup()
{
    return static_cast<float>(S().unscaledTime);
}

int Time::frameCount()
{
    return S().frameCount;
}

bool Time::inFixedTimeStep()
{
    return S().inFixedStep;
}

float Time::timeScale()
{
    return S().timeScale;
}

void Time::SetTimeScale(float scale)
{
    S().timeScale = std::isfinite(scale) ? std::max(scale, 0.0f) : 0.0f;
}

float Time::fixedDeltaTime()
{
    return S().fixedDeltaTime;
}

void Time::SetFixedDeltaTime(float step)
{
    if (step > 0.0f && std::isfinite(step))
        S().fixedDeltaTime = step;
}

int Time::maximumFixedStepsPerFrame()
{
    return S().maxFixedSteps;
}

void Time::SetMaximumFixedStepsPerFrame(int steps)
{
    S().maxFixedSteps = std::max(steps, 1);
}

void Time::BeginFrame(float unscaledDelta)
{
    auto& s = S();
    float dt = std::isfinite(unscaledDelta) ? std::max(unscaledDelta, 0.0f) : 0.0f;
    ++s.frameCount;
    s.unscaledDeltaTime = dt;
    s.deltaTime = dt * s.timeScale;
    s.unscaledTime += dt;
    s.time += s.deltaTime;
    s.accumulator += s.deltaTime;
}

int Time::TakeFixedSteps()
{
    auto& s = S();
    double step = s.fixedDeltaTime;
    int owed = static_cast<int>(std::floor((s.accumulator + STEP_MARGIN) / step));
    if (owed <= 0)
        return 0;
    if (owed > s.maxFixedSteps)
    {
        // Drop the backlog beyond the cap, keep the fraction of a step.
        s.accumulator -= (owed - s.maxFixedSteps) * step;
        owed = s.maxFixedSteps;
    }
    return owed;
}

void Time::BeginFixedStep()
{
    auto& s = S();
    s.inFixedStep = true;
    s.fixedTime += s.fixedDeltaTime;
    s.accumulator = std::max(0.0, s.accumulator - s.fixedDeltaTime);
}

void Time::EndFixedSteps()
{
    S().inFixedStep = false;
}

void Time::ResetAll()
{
    S() = TimeState{};
}
} // namespace hk::engine
