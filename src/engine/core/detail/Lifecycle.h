#pragma once
// The life-cycle rules in one place: waking, enabling and disabling behaviours as objects and
// behaviours change state, listing them for the per-frame passes, and destroying objects and
// components with their callbacks. Every callback runs through SafeCall, and every step that
// follows a callback first checks that its object still exists.

namespace hk::engine
{
class Behaviour;
class Component;
class GameObject;
} // namespace hk::engine

namespace hk::engine::detail
{
struct Lifecycle
{
    // A behaviour on an object active in the running scene: Awake once, then OnEnable when
    // enabled.
    static void Awaken(Behaviour& b);
    static void Enable(Behaviour& b);
    static void Disable(Behaviour& b);
    static void SetEnabled(Behaviour& b, bool enabled);
    static void Schedule(Behaviour& b);
    static void Unschedule(Behaviour& b);

    // `go` has just become active in the hierarchy: wake and enable it and its descendants.
    static void ActivateTree(GameObject& go);
    // `go` has just become inactive in the hierarchy: disable it and its descendants and stop
    // their routines.
    static void DeactivateTree(GameObject& go);

    // Destroy asked for: no further per-frame callbacks until the end of the frame.
    static void RequestDestroy(GameObject& go);
    static void RequestDestroy(Component& c);
    // The destruction itself: OnDisable, OnDestroy, then the memory.
    static void DestroyObject(GameObject& go);
    static void DestroyComponent(Component& c);

    // Asked to be destroyed (itself or its object): no more callbacks of any kind.
    static bool IsDoomed(const Component& c);

    // Start for every behaviour waiting for it, then their per-frame listing.
    static void RunStartPass();
    // OnApplicationQuit for every behaviour that woke, in hierarchy order.
    static void BroadcastQuit();
};
} // namespace hk::engine::detail
