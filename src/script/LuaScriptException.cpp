#include "script/LuaScriptException.h"

#include "engine/core/Log.h"

#include <atomic>

namespace hk
{
namespace
{
std::atomic<std::size_t> s_raised{0};
} // namespace

LuaScriptException::LuaScriptException(const std::string& message, std::exception_ptr inner, int skipFrames)
    : lua::LuaException(message, std::move(inner)), m_stackTrace(engine::Debug::CaptureStackTrace(2 + skipFrames))
{
    // Copying an exception does not pass here, so a rethrown copy is not counted twice.
    s_raised.fetch_add(1, std::memory_order_relaxed);
}

std::size_t LuaScriptException::RaisedCount() noexcept
{
    return s_raised.load(std::memory_order_relaxed);
}

void LuaScriptException::ResetRaisedCount() noexcept
{
    s_raised.store(0, std::memory_order_relaxed);
}
} // namespace hk
