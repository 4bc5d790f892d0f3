#pragma once
// The Lua code built into the program.
//
// The base scripts (run by LuaState::Start) give game scripts the global table Ticks:
//   Ticks.update       each frame:        handler(deltaTime, unscaledDeltaTime)
//   Ticks.lateUpdate   each late frame:   handler()
//   Ticks.fixedUpdate  each fixed step:   handler(fixedDeltaTime)
//   Ticks.deltaTime, Ticks.unscaledDeltaTime, Ticks.fixedDeltaTime: the last values received.
// Each event has Add(fn[, owner]) -> handle (fn(owner, ...) when an owner is given, else
// fn(...)), Remove(handle) or Remove(fn[, owner]) -> whether it was subscribed, Count() and
// Clear(). Handlers run in subscription order; one added during a tick first runs at the
// next, one removed during a tick does not run again. An error in a handler ends that tick
// for the handlers after it and reaches native code as the tick's error.

namespace hk::lua::detail
{
// The chunk name of the binder's own Lua code; error positions skip its frames.
inline constexpr const char* SUPPORT_CHUNK = "=[binding]";
inline constexpr const char* TICKS_CHUNK = "=[ticks]";

// Returns the message handler of protected calls: the message with the Lua traceback.
extern const char* const TRACEBACK_SOURCE;
// Returns the functions that set up a class's metatables and link it to its base.
extern const char* const CLASS_SUPPORT_SOURCE;
// Given the native coroutine.resume (which records the coroutine it runs), replaces
// coroutine.resume and coroutine.wrap with forms that go through it.
extern const char* const COROUTINE_SOURCE;
// Creates Ticks and returns the three tick handlers.
extern const char* const TICKS_SOURCE;
} // namespace hk::lua::detail
