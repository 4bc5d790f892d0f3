#pragma once
// The one Lua state of the process and what native code does with it: created with the C
// modules and every registered native class, the game's scripts loaded in file-list order over
// several frames, then calls by dotted name, file runs, tables and garbage collection.
//
// Main thread only. Lua errors reach native callers as LuaScriptException.

#include "script/binding/LuaState.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hk
{
class LuaManager
{
public:
    // Registers the exported native classes into a new state (creation step 5). The library of
    // the registration tables installs it before the manager is first created.
    using Registrar = std::function<void(lua::LuaState&)>;
    static void SetRegistrar(Registrar registrar);

    // The singleton, created (with its state) on first use.
    static LuaManager& GetInstance();
    static LuaManager& instance() { return GetInstance(); }
    // Whether the singleton exists, without creating it.
    static bool Exists();

    // The state; null once closed.
    std::unique_ptr<lua::LuaState> lua;

    // Starts the state, loads the listed scripts, attaches the looper, then calls `okCb`.
    void InitStart(std::function<void()> okCb);
    // Loads the scripts of AppConst::LuaFileListName, ten per pause of 0.03 s, then calls `done`.
    void StartMain(std::function<void()> done);

    std::vector<lua::LuaValue> DoFile(const std::string& filename);
    // The results, or none after logging "Lua function NAME not exists".
    std::optional<std::vector<lua::LuaValue>> CallFunction(const std::string& funcName,
                                                           std::span<const lua::LuaValue> args = {});
    // The same with native arguments and one native result (R = void: none): the result, or none
    // after logging the miss (for void: whether the function exists). For hot native callers.
    template <class R = void, class... A>
    [[gnu::always_inline]] inline auto Call(std::string_view funcName, const A&... args);
    // Empty references when there is no such function; GetLuaFunc logs the miss.
    lua::LuaFunction GetLuaFunc(const std::string& funcName);
    lua::LuaFunction GetFunction(const std::string& funcName, bool beLogMiss);
    lua::LuaTable CreateLuaTable(int narr, int nec);
    // The table at `stackPos` of the state's stack (a Lua error raised when it is none).
    lua::LuaTable CheckLuaTable(int stackPos);
    // The names of the cached function references, one after another.
    std::string GetLuaFunDebugStr() const;
    void LuaGC();
    lua::LuaState* GetState() const { return lua.get(); }
    // Runs the named scripts again, skipping empty names and names starting with "--".
    void ReloadLuaFiles(std::span<const std::string> luafilenames);
    // Disposes of the state once.
    void Close();

    // Tests: forgets the singleton (closing its state); the next GetInstance makes a new one.
    static void ResetForTests();

private:
    LuaManager();

    lua::LuaState& State() const
    {
        // A state closed behind the manager's back refuses use by itself.
        if (lua) [[likely]]
            return *lua;
        ThrowClosed();
    }
    [[noreturn]] static void ThrowClosed();
    // A run of the state's file operation; Lua errors become script exceptions.
    void RunListed(const std::string& filename);
    void LogMiss(std::string_view funcName) const;
    [[noreturn]] static void RaiseScriptError(const lua::LuaException& e);
};

template <class R, class... A> auto LuaManager::Call(std::string_view funcName, const A&... args)
{
    lua::LuaState& state = State();
    try
    {
        auto result = state.CallFunction<R>(funcName, args...);
        if (!result) [[unlikely]]
            LogMiss(funcName);
        return result;
    }
    catch (const lua::LuaException& e)
    {
        RaiseScriptError(e);
    }
}
} // namespace hk
