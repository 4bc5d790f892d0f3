#pragma once
// The Lua state wrapper: one state with the standard libraries, the binder's support, the
// script loader hook, the per-name cache of function references, and the three tick entry
// points that drive the Lua-side tick handlers of the base scripts.
//
// Main thread only, except that references (LuaRef and its kinds) may be released anywhere.
// Scripts read through the reader hook: DoFile and require ("ui.login" reads "ui/login").
// Every Lua error reaching native code carries the Lua traceback, with script names and lines.

#include "script/binding/FunctionCache.h"
#include "script/binding/LuaRef.h"
#include "script/binding/Stack.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk::lua
{
// What the script reader found for one name.
struct ScriptFile
{
    // The script's bytes; empty when there is no such script.
    std::optional<std::string> bytes;
    // When not found: where the reader looked, appended to the error message (one
    // "\n\tno file '...'" line per place, as Lua's own loader reports).
    std::string placesTried;
};

using ScriptReader = std::function<ScriptFile(const std::string& name)>;

class LuaState
{
public:
    // A new state with the standard libraries; print goes to the game log.
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // The raw state; null once closed.
    lua_State* L() const noexcept;
    bool IsOpen() const noexcept { return L() != nullptr; }

    // Runs the base scripts: the Lua-side tick handlers and the global Ticks table through
    // which game scripts subscribe to them (see BaseScripts.h). Once per state.
    void Start();

    // Opens a C module through its opener and stores it under `name` in package.loaded.
    void OpenCModule(const char* name, lua_CFunction opener);

    // The hook that reads a script by name; until it is installed nothing is found.
    void SetScriptReader(ScriptReader reader);
    // Reads `name` through the hook, compiles it as "@name" (".lua" added to a name without an
    // extension) and runs it; its results. A missing script throws "cannot open NAME: No such
    // file or directory" followed by the places tried; a failing one throws its Lua error.
    // Running code empties the function cache: what it defined is found anew.
    std::vector<LuaValue> DoFile(const std::string& name);
    std::vector<LuaValue> DoString(std::string_view code, const std::string& chunkName = "=[string]");

    // The function at a dotted path of globals ("Main.Init" is the field Init of the global
    // Main); null when there is none (misses are not cached). A cached hit is checked against
    // the path, so a function that scripts have redefined is found in its new form. The
    // pointer stays valid until the cache is emptied (ForgetFunctions, a run of code, Close).
    const LuaFunction* GetFunction(std::string_view dottedName);
    // Calls the function at `dottedName` through the cache: its result, or nullopt when there
    // is no such function (for R = void: whether there is one). Lua errors throw LuaException.
    // The hot path: a hit is not checked against the path; a function that running code has
    // redefined is reached after the next RefreshFunctions (each update tick) or run of code.
    template <class R = void, class... A>
    [[gnu::always_inline]] inline auto CallFunction(std::string_view dottedName, const A&... args);
    // The cached names, for diagnosis.
    std::vector<std::string> CachedFunctionNames() const;
    // Empties the cache, so that functions that scripts have since redefined are found anew.
    void ForgetFunctions();
    // Empties the cache when a cached name no longer leads to its function; the looper runs it
    // after every update tick.
    void RefreshFunctions();

    LuaTable CreateTable(int arrayItems = 0, int keyedItems = 0);

    // The collect operation: frees the registry slots of references released since the last
    // call; their number.
    int Collect();
    // One full garbage collection.
    void FullGC();

    // The tick entry points. Each pushes the traceback message handler, calls the base
    // scripts' handler, and answers true leaving the message handler on the stack, or false
    // leaving the handler and the error value (message and traceback) above it.
    bool LuaUpdate(float deltaTime, float unscaledDeltaTime);
    bool LuaLateUpdate();
    bool LuaFixedUpdate(float fixedDeltaTime);

    // The native exception that most recently became a Lua error (null if none).
    std::exception_ptr LastNativeException() const;

    // Closes the state (once); references and cached functions then refuse use.
    void Close();

private:
    friend struct ScriptLoader;

    lua_State* Checked() const;
    const LuaFunction* LookUp(std::string_view dottedName);
    // Whether `dottedName` still leads to the function in registry slot `ref`.
    bool StillAt(std::string_view dottedName, int ref);
    std::vector<LuaValue> Run(std::string_view code, const std::string& chunkName);
    bool Tick(const LuaFunction& handler, const float* args, int count);

    std::shared_ptr<detail::StateCore> m_core;
    ScriptReader m_reader;
    detail::FunctionCache m_functions;
    LuaFunction m_update;
    LuaFunction m_lateUpdate;
    LuaFunction m_fixedUpdate;
};

template <class R, class... A> auto LuaState::CallFunction(std::string_view dottedName, const A&... args)
{
    // A hit calls through the state's own core and the slot's registry index: the shortest
    // chain of loads before the first Lua call. The cache is empty once the state is closed.
    const detail::FunctionCache::Slot* hit = m_functions.Find(dottedName);
    const LuaFunction* fn = hit ? nullptr : LookUp(dottedName);
    if constexpr (std::is_void_v<R>)
    {
        if (hit)
            detail::CallRegistered<void>(*m_core, hit->ref, args...);
        else if (fn)
            fn->Call<void>(args...);
        return hit || fn;
    }
    else
    {
        if (hit)
            return std::optional<R>(detail::CallRegistered<R>(*m_core, hit->ref, args...));
        if (!fn)
            return std::optional<R>();
        return std::optional<R>(fn->Call<R>(args...));
    }
}
} // namespace hk::lua
