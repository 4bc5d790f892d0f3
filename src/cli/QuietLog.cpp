/*
 * Swaps the log's console echo for a handler that stores messages, from construction until
 * destruction. Error and exception entries overwrite one another, warnings accumulate, and the
 * mutex guards both against the readers.
 */
#include "cli/QuietLog.h"

#include "engine/core/Log.h"

namespace hk::cli
{
QuietLog::QuietLog()
{
    engine::Debug::SetConsoleEcho(false);
    m_handle = engine::Debug::AddLogMessageReceivedThreaded(
        [this](const std::string& message, const std::string&, engine::LogType type)
        {
            std::lock_guard lock(m_mutex);
            if (type == engine::LogType::Error || type == engine::LogType::Exception)
                m_lastError = message;
            else if (type == engine::LogType::Warning)
                m_warnings.push_back(message);
        });
}

QuietLog::~QuietLog()
{
    // The handler captures this, so it has to be unregistered before the members go away.
    engine::Debug::RemoveLogMessageReceivedThreaded(m_handle);
    engine::Debug::SetConsoleEcho(true);
}

std::string QuietLog::LastError(const std::string& otherwise) const
{
    std::lock_guard lock(m_mutex);
    return m_lastError.empty() ? otherwise : m_lastError;
}
std::vector<std::string> QuietLog::warnings() const
{
    std::lock_guard lock(m_mutex);
    return m_warnings;
}
} // namespace hk::cli
