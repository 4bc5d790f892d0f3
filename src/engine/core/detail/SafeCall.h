#pragma once
// Callbacks into game code never end the frame: an exception is logged with its message and
// the engine goes on.

#include <utility>

namespace hk::engine::detail
{
// Logs the exception being handled (call inside a catch block).
void LogCurrentException() noexcept;

template <class F> void SafeCall(F&& f) noexcept
{
    try
    {
        std::forward<F>(f)();
    }
    catch (...)
    {
        LogCurrentException();
    }
}
} // namespace hk::engine::detail
