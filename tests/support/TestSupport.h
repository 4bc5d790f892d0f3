#pragma once
// Shared by every test program: fresh temporary folders and capture of the engine log.

#include "engine/core/Log.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace hk::test
{
// A fresh, empty folder under the build's test area, removed when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

struct LogEntry
{
    std::string condition;
    std::string stackTrace;
    engine::LogType type;
};

// Records every entry of the engine's main-thread log event while it lives.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& entries() const { return m_entries; }
    bool Contains(const std::string& text) const;
    std::size_t Count(engine::LogType type) const;
    void Clear() { m_entries.clear(); }

private:
    std::vector<LogEntry> m_entries;
    int m_handle;
};

// Counts events from worker threads and waits for them with a bound, so that a test fails
// instead of hanging.
class Signal
{
public:
    void Notify();
    bool WaitFor(int count);
    int Count();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// A loopback port with nothing listening on it (free at the moment of the call).
int UnusedLoopbackPort();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& text);
} // namespace hk::test
