#include "update/UpdateRollback.h"

#include "app/GameLogger.h"
#include "app/Settings.h"
#include "engine/core/Application.h"
#include "update/InstallStep.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace hk
{
namespace fs = std::filesystem;

namespace
{
constexpr const char* VERSION_FILE = "version.txt";

fs::path FilesFolder()
{
    return UpdateRollback::Folder() / "files";
}

fs::path AddedList()
{
    return UpdateRollback::Folder() / "added";
}

fs::path StartedMarker()
{
    return UpdateRollback::Folder() / "started";
}

std::string Errno(const fs::path& path)
{
    return path.string() + ": " + std::strerror(errno);
}

bool SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

std::set<std::string> ReadAdded()
{
    std::set<std::string> added;
    std::ifstream in(AddedList(), std::ios::binary);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            added.insert(line);
    return added;
}

// The list of added files as read once per data directory, kept in step with what is appended.
std::set<std::string>& Added()
{
    static fs::path folder;
    static std::set<std::string> added;
    std::error_code ec;
    if (folder != UpdateRollback::Folder() || !fs::exists(AddedList(), ec))
    {
        folder = UpdateRollback::Folder();
        added = ReadAdded();
    }
    return added;
}

bool AppendAdded(const std::string& relative, std::string& error)
{
    InstallStep();
    const std::string line = relative + "\n";
    const int fd = ::open(AddedList().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const bool ok =
        fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) && ::fsync(fd) == 0;
    if (!ok)
        error = Errno(AddedList());
    if (fd >= 0)
        ::close(fd);
    if (ok)
        Added().insert(relative);
    return ok;
}

std::string ReadVersion(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string("the built-in version");
}
} // namespace

bool UpdateRollback::Enabled()
{
    return Settings::Instance().GetBool("UpdateRollback", true);
}

fs::path UpdateRollback::Folder()
{
    return fs::path(engine::Application::persistentDataPath()) / "update_rollback";
}

bool UpdateRollback::BeginInstall(const fs::path& root, std::string& error)
{
    std::error_code ec;
    fs::create_directories(FilesFolder(), ec);
    if (ec)
    {
        error = FilesFolder().string() + ": " + ec.message();
        return false;
    }
    return KeepBeforeReplace(root, VERSION_FILE, error);
}

bool UpdateRollback::KeepBeforeReplace(const fs::path& root, const fs::path& relative, std::string& error)
{
    const std::string name = relative.generic_string();
    if (name.find_first_of("\r\n") != std::string::npos)
    {
        error = "the name '" + name + "' cannot be kept for a rollback";
        return false;
    }
    const fs::path kept = FilesFolder() / relative;
    std::error_code ec;
    // The first install since the last good start decides what is kept.
    if (fs::exists(fs::symlink_status(kept, ec)) || Added().count(name) > 0)
        return true;
    const fs::path target = root / relative;
    if (!fs::exists(fs::symlink_status(target, ec)))
        return AppendAdded(name, error);
    fs::create_directories(kept.parent_path(), ec);
    InstallStep();
    if (ec || ::link(target.c_str(), kept.c_str()) != 0 || !SyncFolder(kept.parent_path()))
    {
        error = ec ? kept.string() + ": " + ec.message() : Errno(kept);
        return false;
    }
    return true;
}

void UpdateRollback::GameStarting()
{
    std::error_code ec;
    if (!fs::is_directory(Folder(), ec))
        return;
    const int fd = ::open(StartedMarker().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::fsync(fd) != 0 || !SyncFolder(Folder()))
        GameLogger::LogError("UpdateRollback: cannot mark the start: " + Errno(StartedMarker()));
    if (fd >= 0)
        ::close(fd);
}

void UpdateRollback::GameStarted()
{
    std::error_code ec;
    fs::remove_all(Folder(), ec);
}

bool UpdateRollback::RestoreIfStartFailed(const fs::path& root)
{
    std::error_code ec;
    if (!fs::is_directory(Folder(), ec))
        return false;
    if (!Enabled())
    {
        fs::remove_all(Folder(), ec);
        return false;
    }
    if (!fs::exists(StartedMarker(), ec))
        return false;

    const std::string failedVersion = ReadVersion(root / VERSION_FILE);
    const std::string restoredVersion =
        fs::exists(FilesFolder() / VERSION_FILE, ec) ? ReadVersion(FilesFolder() / VERSION_FILE) : "the built-in one";
    std::vector<fs::path> kept;
    for (auto it = fs::recursive_directory_iterator(FilesFolder(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            kept.push_back(it->path());
    std::size_t restored = 0;
    std::string failure;
    std::set<fs::path> folders;
    for (const fs::path& file : kept)
    {
        const fs::path target = root / fs::relative(file, FilesFolder(), ec);
        fs::create_directories(target.parent_path(), ec);
        if (::rename(file.c_str(), target.c_str()) != 0)
        {
            failure = Errno(target);
            continue;
        }
        folders.insert(target.parent_path());
        ++restored;
    }
    std::size_t removed = 0;
    for (const std::string& name : ReadAdded())
    {
        const fs::path target = root / name;
        if (fs::remove(target, ec))
        {
            folders.insert(target.parent_path());
            ++removed;
        }
    }
    for (const fs::path& folder : folders)
        SyncFolder(folder);
    if (!failure.empty())
    {
        // The marker stays: the next start tries the rest again.
        GameLogger::LogError("UpdateRollback: the restore is incomplete: " + failure);
        return true;
    }
    fs::remove_all(Folder(), ec);
    GameLogger::LogError("UpdateRollback: the last start on resources " + failedVersion +
                         " did not reach Main.Start; restored " + std::to_string(restored) + " files, removed " +
                         std::to_string(removed) + " added files, resources back at " + restoredVersion);
    return true;
}
} // namespace hk
