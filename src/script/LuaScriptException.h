#pragma once
// A Lua error that reached native code through the script host: the Lua message (with its
// traceback), the native exception that started it when there was one, and the native stack
// where the host raised it. The engine logs it like any exception that leaves a callback.
//
// Every one raised is counted, so that a run can tell afterwards whether a script error ever
// reached the native side.

#include "script/binding/LuaException.h"

#include <cstddef>
#include <exception>
#include <string>

namespace hk
{
class LuaScriptException : public lua::LuaException
{
public:
    // `skipFrames` native frames above the caller are left out of the trace.
    LuaScriptException(const std::string& message, std::exception_ptr inner, int skipFrames = 0);

    const std::string& nativeStackTrace() const noexcept { return m_stackTrace; }

    // Script exceptions raised since the process started (or the last reset).
    static std::size_t RaisedCount() noexcept;
    static void ResetRaisedCount() noexcept;

private:
    std::string m_stackTrace;
};
} // namespace hk
