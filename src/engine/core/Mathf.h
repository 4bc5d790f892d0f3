#pragma once
// Scalar helpers of game code, defined as game engines define them, because behaviours port
// their numbers one to one.

#include <limits>

namespace hk::engine
{
class Mathf
{
public:
    static constexpr float Infinity = std::numeric_limits<float>::infinity();

    // Whether two floats are equal within 1e-6 of the larger magnitude, or within eight times
    // the smallest positive float near zero.
    static bool Approximately(float a, float b);

    // Moves `current` towards `target` as a critically damped spring that takes about
    // `smoothTime` seconds, at most `maxSpeed` per second, over a step of `deltaTime`;
    // `currentVelocity` carries the spring's state from call to call. It never overshoots:
    // arriving past the target gives the target and a velocity of 0. exp(-omega * dt) is
    // approximated by the usual polynomial 1 / (1 + x + 0.48 x^2 + 0.235 x^3), x = omega * dt,
    // omega = 2 / smoothTime (smoothTime at least 0.0001).
    static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime);
};
} // namespace hk::engine
