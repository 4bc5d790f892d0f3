/*
 * Rethrows the exception being handled to recover its type, then logs its message, or a fixed text
 * for other types.
 */
#include "engine/core/detail/SafeCall.h"

#include "engine/core/Log.h"

#include <exception>

namespace hk::engine::detail
{
void LogCurrentException() noexcept
{
    try
    {
        throw;
    }
    catch (const std::exception& e)
    {
        Debug::LogException(e.what());
    }
    catch (...)
    {
        Debug::LogException("unknown exception");
    }
}
} // namespace hk::engine::detail
