#include "update/UpdateRollback.h"

#include "app/GameLogger.h"
#include "app/Settings.h"
#include "engine/core/Application.h"
#include "update/InstallStep.h"
#include "update/PackReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/sendfile.h>
#include <unistd.h>
#include <vector>

namespace hk
{
namespace fs = std::filesystem;

namespace
{
constexpr const char* VERSION_FILE = "version.txt";
constexpr std::size_t COPY_BLOCK = 1 << 20;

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

UpdateRollback::LinkCall g_link = &::link;
// Per install: the first file kept as a copy says so in the log.
bool g_copyLogged = false;

// Link errors that say the file system gives no file a second name (FAT answers EPERM), not
// that something is wrong with this file.
bool LinksUnavailable(int error)
{
    return error == EPERM || error == EXDEV || error == ENOTSUP || error == EMLINK;
}

// Sends the whole of `in` to `out` in blocks, each an install step; errno says why it stopped.
bool SendAll(int in, int out)
{
    for (;;)
    {
        InstallStep();
        const ssize_t n = ::sendfile(out, in, nullptr, COPY_BLOCK);
        if (n == 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// Copies as an install writes an entry: into a temporary file beside `to`, synced, renamed over
// `to`, so that `to` never holds part of the bytes and a failure (a full disk) leaves it alone.
bool CopyDurably(const fs::path& from, const fs::path& to, std::string& error)
{
    const fs::path temp = PackReader::TempPathFor(to);
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        error = Errno(from);
        return false;
    }
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0 && SendAll(in, out) && ::fsync(out) == 0;
    int why = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && ok)
    {
        ok = false;
        why = errno;
    }
    if (ok)
    {
        InstallStep();
        ok = ::rename(temp.c_str(), to.c_str()) == 0;
        why = errno;
    }
    if (!ok)
    {
        error = to.string() + ": " + std::strerror(why);
        ::unlink(temp.c_str());
        return false;
    }
    if (!SyncFolder(to.parent_path()))
    {
        error = Errno(to.parent_path());
        return false;
    }
    return true;
}

// Moves a kept file back over its target; across devices, as a copy.
bool PutBack(const fs::path& kept, const fs::path& target, std::string& error)
{
    InstallStep();
    if (::rename(kept.c_str(), target.c_str()) == 0)
        return true;
    if (errno != EXDEV)
    {
        error = Errno(target);
        return false;
    }
    if (!CopyDurably(kept, target, error))
        return false;
    ::unlink(kept.c_str());
    return true;
}

bool IsTemporary(const fs::path& file)
{
    return file.filename().string().ends_with(".hk-new");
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

void UpdateRollback::SetLinkCallForTests(LinkCall call)
{
    g_link = call ? call : &::link;
}

bool UpdateRollback::BeginInstall(const fs::path& root, std::string& error)
{
    g_copyLogged = false;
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
    if (ec)
    {
        error = kept.string() + ": " + ec.message();
        return false;
    }
    InstallStep();
    if (g_link(target.c_str(), kept.c_str()) == 0)
    {
        if (SyncFolder(kept.parent_path()))
            return true;
        error = Errno(kept.parent_path());
        return false;
    }
    const int linkError = errno;
    if (!LinksUnavailable(linkError))
    {
        error = Errno(kept);
        return false;
    }
    if (!g_copyLogged)
    {
        g_copyLogged = true;
        GameLogger::LogWarning("UpdateRollback: no hard links in " + Folder().string() + " (" +
                               std::strerror(linkError) + "); the replaced files are kept as copies");
    }
    return CopyDurably(target, kept, error);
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
        if (IsTemporary(file))
        {
            // A copy that a kill stopped before its rename: the file it was for was not kept.
            ::unlink(file.c_str());
            continue;
        }
        const fs::path target = root / fs::relative(file, FilesFolder(), ec);
        fs::create_directories(target.parent_path(), ec);
        if (std::string why; !PutBack(file, target, why))
        {
            failure = why;
            continue;
        }
        folders.insert(target.parent_path());
        ++restored;
    }
    std::size_t removed = 0;
    for (const std::string& name : ReadAdded())
    {
        const fs::path target = root / name;
        InstallStep();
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
    const std::string restoredVersion =
        fs::exists(root / VERSION_FILE, ec) ? ReadVersion(root / VERSION_FILE) : "the built-in one";
    // The marker goes last: a kill before then lets the next start finish what is left.
    InstallStep();
    fs::remove_all(FilesFolder(), ec);
    fs::remove(AddedList(), ec);
    InstallStep();
    fs::remove_all(Folder(), ec);
    GameLogger::LogError("UpdateRollback: the last start on resources " + failedVersion +
                         " did not reach Main.Start; restored " + std::to_string(restored) + " files, removed " +
                         std::to_string(removed) + " added files, resources back at " + restoredVersion);
    return true;
}
} // namespace hk
