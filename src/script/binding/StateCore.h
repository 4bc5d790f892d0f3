#pragma once
// What one Lua state shares with the native handles that point into it. References hold it
// after the state is gone, so releasing a reference never touches a closed state; a reference
// may be released on any thread, and the main thread drops the released registry slots in
// the collect operation.

#include "script/binding/LuaApi.h"

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hk::lua::detail
{
struct BinderRegistry;

struct StateCore : std::enable_shared_from_this<StateCore>
{
    StateCore();
    ~StateCore();
    StateCore(const StateCore&) = delete;
    StateCore& operator=(const StateCore&) = delete;

    // Main thread only. Null once the state is closed. The thread calls into Lua go to: the
    // state's main thread, or, while a script's coroutine.resume runs a coroutine, that
    // coroutine (native code called meanwhile was called from it, and calls on its stack).
    lua_State* L = nullptr;
    // The state's main thread, which L returns to; null once closed.
    lua_State* main = nullptr;
    // The message handler every protected call runs under: adds the Lua traceback.
    int tracebackRef = LUA_NOREF;
    // The native exception most recently turned into a Lua error, and its message.
    std::exception_ptr lastNative;
    std::string nativeMessage;
    std::unique_ptr<BinderRegistry> binder;

    // Any thread: queues a registry slot for the next Collect; ignored once closed.
    void Release(int ref) noexcept;
    // Main thread: the slots released since the last call.
    std::vector<int> TakeReleased();
    // Main thread, before the state is closed.
    void MarkClosed();

private:
    std::mutex m_mutex;
    std::vector<int> m_released;
    bool m_open = true;
};

// Ties `core` to its new state; CoreOf finds it from the state and its coroutines.
void RegisterCore(lua_State* L, StateCore* core);
StateCore& CoreOf(lua_State* L);
// Pushes the traceback message handler.
inline void PushTraceback(lua_State* L, const StateCore& core)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, core.tracebackRef);
}
// The message at the top of the stack as text (any value, never raising).
std::string ErrorText(lua_State* L, int index);
} // namespace hk::lua::detail
