/*
 * Compares floats with a tolerance that grows with their size, and eases a value towards a target
 * using a velocity the caller keeps.
 */
#include "engine/core/Mathf.h"

#include <algorithm>
#include <cmath>

namespace hk::engine
{
bool Mathf::Approximately(float a, float b)
{
    // The floor keeps the tolerance above 0; without it the strict comparison below would call 0
    // and 0 different.
    const float tolerance =
        std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::denorm_min() * 8.0f);
    return std::fabs(b - a) < tolerance;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                        float deltaTime)
{
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float originalTo = target;
    const float maxChange = maxSpeed * smoothTime;
    const float change = std::clamp(current - target, -maxChange, maxChange);
    // When the speed limit applies, the spring aims at this nearer point: with maxSpeed 4 and
    // smoothTime 1, a gap of 10 counts as 4.
    target = current - change;
    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    if ((originalTo - current > 0.0f) == (output > originalTo))
    {
        output = originalTo;
        // Still at the target after a step of no time: the velocity stays, rather than 0 / 0.
        currentVelocity = deltaTime > 0.0f ? (output - originalTo) / deltaTime : currentVelocity;
    }
    return output;
}
} // namespace hk::engine
