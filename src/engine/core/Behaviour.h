#pragma once
// A component with a life-cycle. The runtime calls, in this order over its life:
//   Awake       once, when its game object is first active in the scene (at AddComponent when
//               it already is), even if the behaviour is disabled;
//   OnEnable    each time it becomes enabled on an active object;
//   Start       once, before the first Update (or FixedUpdate) it receives: in the next frame
//               for a behaviour added during a frame's update;
//   FixedUpdate, Update, LateUpdate, OnGUI   per frame while enabled and active;
//   OnDisable   each time it stops being enabled or active;
//   OnDestroy   when destroyed, if Awake ran;
//   OnApplicationQuit   from Runtime::Quit.
// Override the callbacks as public members; the runtime calls only the per-frame callbacks a
// type overrides. An exception from any callback is logged and the frame goes on.
//
// Routines run on their behaviour: they keep running while it is disabled, stop when its game
// object is deactivated, and die with it.

#include "engine/core/Component.h"
#include "engine/core/Routine.h"

#include <cstdint>

namespace hk::engine
{
namespace detail
{
class CallbackList;
class RoutineScheduler;
struct Lifecycle;
} // namespace detail

class Behaviour : public Component
{
public:
    ~Behaviour() override;

    bool enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const { return m_enabledState; }

    // Runs `routine` up to its first suspension now, then once per frame as its waits allow.
    // On an inactive game object nothing runs: the error is logged and the handle is empty.
    Coroutine StartCoroutine(Routine routine);
    // Stops a routine started on this behaviour; safe from inside that routine or any other
    // one. An ended or empty handle, or one of another behaviour, is ignored.
    void StopCoroutine(const Coroutine& routine);
    void StopAllCoroutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnApplicationQuit() {}

    Behaviour* AsBehaviour() noexcept final { return this; }

protected:
    Behaviour() = default;
    // A copy keeps the enabled flag only; it starts its own life-cycle.
    Behaviour(const Behaviour& other) : Component(other), m_enabled(other.m_enabled) {}

private:
    friend class detail::CallbackList;
    friend class detail::RoutineScheduler;
    friend struct detail::Lifecycle;

    static constexpr std::uint32_t NOT_LISTED = UINT32_MAX;
    static constexpr int LIST_COUNT = 5; // start, fixed update, update, late update, GUI

    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledState = false; // OnEnable delivered and not yet matched by OnDisable
    std::uint32_t m_listSlots[LIST_COUNT] = {NOT_LISTED, NOT_LISTED, NOT_LISTED, NOT_LISTED, NOT_LISTED};
    std::uint32_t m_routines = NOT_LISTED; // first task of its routines
};
} // namespace hk::engine
