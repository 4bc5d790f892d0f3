#pragma once
// Keeps the engine log off the console while a tool runs and remembers its warnings and the
// last fault it reported, so that the tool can print them as its own lines.

#include <mutex>
#include <string>
#include <vector>

namespace hk::cli
{
class QuietLog
{
public:
    QuietLog();
    ~QuietLog();
    QuietLog(const QuietLog&) = delete;
    QuietLog& operator=(const QuietLog&) = delete;

    // The last error or exception entry, or `otherwise` when there was none.
    std::string LastError(const std::string& otherwise) const;
    std::vector<std::string> warnings() const;

private:
    // Entries may come from worker threads (the archive writer compresses on several).
    mutable std::mutex m_mutex;
    int m_handle = 0;
    std::vector<std::string> m_warnings;
    std::string m_lastError;
};
} // namespace hk::cli
