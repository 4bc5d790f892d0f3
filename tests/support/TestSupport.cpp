/*
 * Helpers for tests that touch the disk, the engine log, other threads or the network. TempDir and
 * LogCapture tie a folder and a log subscription to an object's lifetime, Signal lets a test wait
 * for work on other threads, and the free functions find a port and move whole files.
 */
#include "support/TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hk::test
{
namespace
{
std::filesystem::path TestRoot()
{
    const char* env = std::getenv("HK_TEST_TMP");
    return env ? std::filesystem::path(env) : std::filesystem::temp_directory_path() / "hearthkit-tests";
}
} // namespace

TempDir::TempDir()
{
    static std::atomic<int> counter{0};
    // The process id keeps parallel test programs apart and the counter keeps objects apart, as in
    // t812_0 and t812_1. Ids get reused, so a leftover folder of that name is cleared first.
    m_path = TestRoot() / ("t" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code form doesn't throw on a failed removal, which matters in a destructor.
    std::filesystem::remove_all(m_path, ec);
}

LogCapture::LogCapture()
{
    // The callback holds this, so it has to be removed before the object goes.
    m_handle = engine::Debug::AddLogMessageReceived(
        [this](const std::string& c, const std::string& s, engine::LogType t) { m_entries.push_back({c, s, t}); });
}

LogCapture::~LogCapture()
{
    engine::Debug::RemoveLogMessageReceived(m_handle);
}

bool LogCapture::Contains(const std::string& text) const
{
    for (const auto& e : m_entries)
        if (e.condition.find(text) != std::string::npos)
            return true;
    return false;
}

std::size_t LogCapture::Count(engine::LogType type) const
{
    std::size_t n = 0;
    for (const auto& e : m_entries)
        n += e.type == type ? 1 : 0;
    return n;
}

void Signal::Notify()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
    m_changed.notify_all();
}

// Waits for the total since construction, so it returns at once if that many have already come,
// and false after 20 seconds.
bool Signal::WaitFor(int count)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_count >= count; });
}

int Signal::Count()
{
    std::lock_guard lock(m_mutex);
    return m_count;
}

int UnusedLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The port is left at 0, so bind picks a free one and getsockname reads it back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}
} // namespace hk::test
