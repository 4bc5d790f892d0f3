/*
 * Holds tweens in two function-local lists. To only queues an entry; Step moves the queue into the
 * running list, advances each entry there, hands out its value and erases the finished ones once
 * the loop is over.
 */
#include "engine/services/TweenService.h"

#include "engine/core/detail/SafeCall.h"

#include <algorithm>
#include <vector>

namespace hk::engine
{
namespace
{
struct Tween
{
    float from;
    float to;
    float duration;
    float elapsed = 0.0f;
    TweenService::OnUpdate onUpdate;
    TweenService::OnComplete onComplete;
    bool done = false;
};

std::vector<Tween>& Running()
{
    static std::vector<Tween> tweens;
    return tweens;
}

// Tweens started by a callback during a step begin with the next frame.
std::vector<Tween>& Started()
{
    static std::vector<Tween> tweens;
    return tweens;
}
} // namespace

void TweenService::To(float from, float to, float duration, OnUpdate onUpdate, OnComplete onComplete)
{
    Started().push_back({from, to, duration, 0.0f, std::move(onUpdate), std::move(onComplete)});
}

std::size_t TweenService::Count()
{
    // Queued tweens count too, so a tween is included from the moment To returns.
    return Running().size() + Started().size();
}

void TweenService::Step(float deltaTime)
{
    auto& running = Running();
    auto& started = Started();
    std::move(started.begin(), started.end(), std::back_inserter(running));
    started.clear();
    // Indexed: a callback may start tweens (into Started) but never touches this list.
    for (std::size_t i = 0; i < running.size(); ++i)
    {
        Tween& t = running[i];
        t.elapsed += deltaTime;
        // A duration of 0 or less skips the division and counts as finished. From 0 to 10 over 2,
        // an elapsed time of 0.5 gives the fraction 0.25 and the value 2.5.
        const float fraction = t.duration > 0.0f ? std::min(t.elapsed / t.duration, 1.0f) : 1.0f;
        // The last step hands out `to` itself, so rounding in the interpolation cannot miss it.
        const float value = fraction >= 1.0f ? t.to : t.from + (t.to - t.from) * fraction;
        if (t.onUpdate)
            detail::SafeCall([&] { t.onUpdate(value); });
        if (fraction >= 1.0f)
        {
            // Only marked here: erasing inside the loop would shift the entries behind it.
            t.done = true;
            if (t.onComplete)
                detail::SafeCall([&] { t.onComplete(); });
        }
    }
    std::erase_if(running, [](const Tween& t) { return t.done; });
}

void TweenService::Clear()
{
    Running().clear();
    Started().clear();
}
} // namespace hk::engine
