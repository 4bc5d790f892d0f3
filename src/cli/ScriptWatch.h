#pragma once
// Watches a script folder and its subfolders (inotify) for scripts written or moved in, and
// hands out the changed ones without blocking, so that the frame loop can poll it each frame.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace hk::cli
{
class ScriptWatch
{
public:
    // Throws std::runtime_error when the folder cannot be watched.
    explicit ScriptWatch(std::filesystem::path root);
    ~ScriptWatch();
    ScriptWatch(const ScriptWatch&) = delete;
    ScriptWatch& operator=(const ScriptWatch&) = delete;

    // The files written since the last call, relative to the root ("game/battle.lua"), each
    // once, in name order. An editor's temporary and backup files are left out.
    std::vector<std::string> Changed();

private:
    void Add(const std::filesystem::path& dir);

    std::filesystem::path m_root;
    int m_fd = -1;
    std::map<int, std::filesystem::path> m_dirs; // watch descriptor -> folder
};
} // namespace hk::cli
