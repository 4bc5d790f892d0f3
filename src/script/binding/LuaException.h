#pragma once
// A Lua error seen from native code: the error message (with the Lua traceback when the error
// came from running code) and, when a native exception started it, that exception.

#include <exception>
#include <stdexcept>
#include <string>

namespace hk::lua
{
class LuaException : public std::runtime_error
{
public:
    explicit LuaException(const std::string& message, std::exception_ptr inner = nullptr)
        : std::runtime_error(message), m_inner(std::move(inner))
    {
    }

    // The native exception that raised the Lua error, if any.
    const std::exception_ptr& inner() const noexcept { return m_inner; }

private:
    std::exception_ptr m_inner;
};
} // namespace hk::lua
