#pragma once
// The frame loop. Tick(dt) runs one frame in the engine's order:
//   1. frame time advances (Time), the input that arrived since the last frame becomes this
//      frame's (Input);
//   2. Start for behaviours enabled since the last pass;
//   3. fixed steps owed by the accumulator, FixedUpdate in each;
//   4. Start for behaviours enabled by the fixed steps;
//   5. pointer events (EventSystem), then Update;
//   6. routines whose wait is over, then the tweens (TweenService);
//   7. LateUpdate;
//   8. OnGUI, the immediate-mode GUI's pass (GUI);
//   9. end-of-frame destruction (Object::Destroy, including delayed ones that fell due);
//  10. log messages queued by other threads reach the main-thread receivers.
// Behaviours enabled during a pass join the next frame; behaviours destroyed or disabled during
// a pass get no further callbacks. Everything runs on the main thread.

namespace hk::engine
{
class Scene;

class Runtime
{
public:
    // One frame of `deltaTime` seconds of unscaled time. Not reentrant: a call from inside a
    // frame is refused with an error.
    static void Tick(float deltaTime);
    // OnApplicationQuit for every behaviour that woke, then the whole scene is destroyed
    // (OnDisable, OnDestroy).
    static void Quit();
    static bool isQuitting();
    // For tests: destroys the whole scene (with its callbacks), ends every routine and resets
    // frame time and its settings. Refused with an error from inside a frame.
    static void Reset();
    // The running scene.
    static Scene& scene();

private:
    static void DestroyPending();
};
} // namespace hk::engine
