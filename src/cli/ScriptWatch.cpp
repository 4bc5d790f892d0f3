#include "cli/ScriptWatch.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>
#include <sys/inotify.h>
#include <unistd.h>

namespace hk::cli
{
namespace fs = std::filesystem;

namespace
{
// Editors save through files such as ".Main.lua.swp", "Main.lua~" or "4913".
bool IsScript(const fs::path& file)
{
    const std::string name = file.filename().string();
    return !name.starts_with(".") && !name.ends_with("~") && file.has_extension();
}
} // namespace

ScriptWatch::ScriptWatch(fs::path root) : m_root(std::move(root))
{
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        throw std::runtime_error("cannot watch " + m_root.string() + ": " + std::strerror(errno));
    Add(m_root);
    for (const auto& entry : fs::recursive_directory_iterator(m_root))
        if (entry.is_directory())
            Add(entry.path());
}

ScriptWatch::~ScriptWatch()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void ScriptWatch::Add(const fs::path& dir)
{
    const int wd = inotify_add_watch(m_fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE);
    if (wd < 0)
        throw std::runtime_error("cannot watch " + dir.string() + ": " + std::strerror(errno));
    m_dirs[wd] = dir;
}

std::vector<std::string> ScriptWatch::Changed()
{
    std::set<std::string> changed;
    alignas(inotify_event) std::array<char, 8192> buffer;
    for (;;)
    {
        const ssize_t n = ::read(m_fd, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            auto dir = m_dirs.find(event->wd);
            if (dir == m_dirs.end() || event->len == 0)
                continue;
            const fs::path path = dir->second / event->name;
            if (event->mask & IN_ISDIR)
            {
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    Add(path);
                continue;
            }
            // A new file is reported when it is closed after writing, or moved in whole.
            if ((event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) && IsScript(path))
                changed.insert(path.lexically_relative(m_root).generic_string());
        }
    }
    return {changed.begin(), changed.end()};
}
} // namespace hk::cli
