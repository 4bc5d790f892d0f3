/*
 * Drives the game frame and tears the scene down, all against the one shared state returned by
 * detail::State(). Tick runs time, input, the behaviour passes, routines, tweens and sound in a
 * fixed order with inTick set, and DestroyPending frees what was marked for destruction. Quit and
 * Reset destroy the scene first and empty the destroy queues afterwards, because callbacks run by
 * the destruction may still add entries to them.
 */
#include "engine/core/Runtime.h"

#include "engine/audio/AudioMixer.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/core/detail/Lifecycle.h"
#include "engine/core/detail/RuntimeState.h"
#include "engine/core/detail/SafeCall.h"
#include "engine/gui/GUI.h"
#include "engine/input/EventSystem.h"
#include "engine/input/Input.h"
#include "engine/services/TweenService.h"

namespace hk::engine
{
namespace
{
using detail::Lifecycle;
using detail::SafeCall;

// SafeCall wraps each behaviour's callback separately, not the pass as a whole, so a failure is
// handled per behaviour.
template <class F> void RunPass(detail::ListKind kind, F callback)
{
    detail::State().lists[kind].ForEach([callback](Behaviour& b) { SafeCall([&] { callback(b); }); });
}

void DestroyWholeScene()
{
    auto& scene = detail::State().scene;
    // roots() is read again on every turn because destruction runs callbacks that can change the
    // list. Roots created by those callbacks are destroyed too, since the loop ends only on an
    // empty list.
    while (!scene.roots().empty())
        Object::DestroyImmediate(scene.roots().back());
}
} // namespace

Scene& Runtime::scene()
{
    return detail::State().scene;
}

void Runtime::Tick(float deltaTime)
{
    auto& state = detail::State();
    if (state.inTick)
    {
        Debug::LogError("Runtime::Tick called during a frame; the call is ignored");
        return;
    }
    state.inTick = true;

    Time::BeginFrame(deltaTime);
    Input::BeginFrame();
    Lifecycle::RunStartPass();
    // The count is taken once; BeginFixedStep then pays for each step from the accumulator. With a
    // step of 0.02 and 0.05 s accumulated, two steps run and 0.01 s stays for the next frame.
    for (int steps = Time::TakeFixedSteps(); steps > 0; --steps)
    {
        Time::BeginFixedStep();
        RunPass(detail::LIST_FIXED_UPDATE, [](Behaviour& b) { b.FixedUpdate(); });
    }
    // Must come before the passes below: until then Time::deltaTime() and Time::timeAsDouble()
    // report the fixed-step values.
    Time::EndFixedSteps();
    Lifecycle::RunStartPass();
    EventSystem::Process();
    RunPass(detail::LIST_UPDATE, [](Behaviour& b) { b.Update(); });
    state.routines.Step();
    TweenService::Step(Time::deltaTime());
    RunPass(detail::LIST_LATE_UPDATE, [](Behaviour& b) { b.LateUpdate(); });
    RunPass(detail::LIST_GUI, [](Behaviour& b) { b.OnGUI(); });
    GUI::EndPass();
    DestroyPending();
    // Sound of the frame: every source advances by the frame's game time.
    AudioMixer::instance().Step(Time::deltaTime());

    // Cleared before the flush, so a log receiver that calls Tick or Reset is no longer inside the
    // frame.
    state.inTick = false;
    Debug::FlushPending();
}

void Runtime::DestroyPending()
{
    auto& state = detail::State();
    const double now = Time::timeAsDouble();
    std::vector<detail::TimedDestroy> timed;
    // Working on a swapped-out list lets entries that are not due yet go back into the state's
    // list during the loop. Entries whose object is already gone are dropped.
    timed.swap(state.timedDestroys);
    for (auto& entry : timed)
    {
        if (!entry.object)
            continue;
        if (entry.due <= now)
            Object::Destroy(entry.object.Get());
        else
            state.timedDestroys.push_back(std::move(entry));
    }
    // OnDestroy may ask for more destruction; that happens now too.
    while (!state.destroyQueue.empty())
    {
        // OnDestroy can append to the queue, which would invalidate iterators into it, so each
        // round walks its own batch. Get() gives null for an object that an earlier entry already
        // destroyed.
        std::vector<Ref<Object>> batch;
        batch.swap(state.destroyQueue);
        for (auto& ref : batch)
            if (Object* obj = ref.Get())
                obj->DestroyNow();
    }
}

void Runtime::Quit()
{
    auto& state = detail::State();
    // Set before any callback runs, so that OnApplicationQuit, OnDisable and OnDestroy see
    // isQuitting() as true.
    state.quitting = true;
    Lifecycle::BroadcastQuit();
    DestroyWholeScene();
    state.destroyQueue.clear();
    state.timedDestroys.clear();
    Debug::FlushPending();
}

bool Runtime::isQuitting()
{
    return detail::State().quitting;
}

void Runtime::Reset()
{
    auto& state = detail::State();
    if (state.inTick)
    {
        Debug::LogError("Runtime::Reset called during a frame; the call is ignored");
        return;
    }
    DestroyWholeScene();
    state.destroyQueue.clear();
    state.timedDestroys.clear();
    state.routines.Clear();
    TweenService::Clear();
    for (auto& list : state.lists)
        list.Clear();
    state.quitting = false;
    Time::ResetAll();
    Input::Reset();
    EventSystem::Reset();
    GUI::Reset();
    AudioMixer::instance().ResetClock();
}
} // namespace hk::engine
