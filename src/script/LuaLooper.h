#pragma once
// Forwards the engine's frame, late-frame and fixed-step ticks into the attached Lua state.
// Until a state is attached (after the listed scripts have loaded) and after Destroy, ticks do
// nothing. A failing tick throws LuaScriptException; the next tick is delivered normally.

namespace hk
{
namespace lua
{
class LuaState;
}

class LuaLooper
{
public:
    static LuaLooper& GetInstance();

    // The state that receives the ticks; null while detached.
    lua::LuaState* luaState = nullptr;

    void OnInit(lua::LuaState* state);
    // Also drops the references that native holders released since the last update.
    void UpdateEx();
    void LateUpdateEx();
    void FixedUpdateEx();
    // Detaches; the state itself is left alone.
    void Destroy();

private:
    LuaLooper() = default;

    lua::LuaState* Attached() const;
    // Takes the error value from the top of the stack, drops it and the message handler under it.
    [[noreturn]] void ThrowException();
};
} // namespace hk
