/*
 * Unpacks a zip archive in two phases. Open gives the archive handle, WriteEntry checks an entry's
 * name and streams its data to a temporary file, and Commit makes those files live. m_pending
 * carries the written files from the first phase to the second, and m_pendingTargets keeps its
 * targets unique. Close, the destructor and a failed Commit drop whatever is still pending through
 * DiscardPending, so entries must be committed before the reader is closed or opened again.
 */
#include "update/PackReader.h"

#include "engine/assets/ZipError.h"
#include "update/InstallStep.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <zip.h>

namespace hk
{
namespace fs = std::filesystem;

namespace
{
constexpr std::size_t COPY_CHUNK = 64 * 1024;

struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { Close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    // Passes on the result of close, where a delayed write error can surface. The descriptor
    // becomes -1 whatever the result, so the destructor does nothing after an explicit Close.
    bool Close()
    {
        const bool ok = m_fd < 0 || ::close(m_fd) == 0;
        m_fd = -1;
        return ok;
    }

private:
    int m_fd;
};

// A write may take only part of the data, so the loop moves on by n: if 40000 of 65536 bytes are
// taken, the next call offers the remaining 25536.
bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            // A write that returns 0 sets no errno, so one is set here for the caller's Errno() to
            // report.
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Call it right after the failing call. As an argument of the fail lambdas below it is evaluated
// before their unlink can change errno.
std::string Errno()
{
    return std::strerror(errno);
}
} // namespace

PackReader::~PackReader()
{
    Close();
}

bool PackReader::Open(const std::string& path, std::string& error)
{
    // Drops the previous archive and its uncommitted temporary files, so a failed open leaves the
    // reader empty with a count of 0.
    Close();
    int code = 0;
    m_zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip)
    {
        error = engine::ZipErrorText(code);
        return false;
    }
    m_count = zip_get_num_entries(m_zip, 0);
    return true;
}

void PackReader::Close()
{
    if (m_zip)
        zip_discard(m_zip);
    m_zip = nullptr;
    m_count = 0;
    DiscardPending();
}

void PackReader::DiscardPending()
{
    for (const Pending& p : m_pending)
        ::unlink(TempPathFor(p.target).c_str());
    m_pending.clear();
    m_pendingTargets.clear();
}

std::int64_t PackReader::UncompressedSize() const
{
    std::int64_t total = 0;
    // Without an open archive the loop does not run and the sum is 0. An entry whose size is
    // unknown adds nothing.
    for (std::int64_t i = 0; m_zip && i < m_count; ++i)
    {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            total += static_cast<std::int64_t>(std::min<zip_uint64_t>(st.size, INT64_MAX / 2));
    }
    return total;
}

fs::path PackReader::SafeRelativePath(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return {};
    // The path is rebuilt segment by segment, leaving out empty and "." segments: "a//./b/"
    // becomes "a/b". A name such as "./" leaves nothing and returns the same empty path as a
    // refused one.
    fs::path relative;
    std::size_t start = 0;
    while (start <= name.size())
    {
        const std::size_t slash = name.find('/', start);
        const std::string_view segment =
            name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        // Refused even where the path as a whole would stay inside, as in "a/../b".
        if (segment == "..")
            return {};
        if (!segment.empty() && segment != ".")
            relative /= fs::path(std::string(segment));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    return relative;
}

fs::path PackReader::TempPathFor(const fs::path& target)
{
    // "lua/main.txt" gives "lua/.main.txt.hk-new". Staying in the target's folder lets the rename
    // replace the target atomically on one file system. UpdateRollback recognises leftover copies
    // by the ".hk-new" ending, so the two must change together.
    return target.parent_path() / ("." + target.filename().string() + ".hk-new");
}

PackReader::EntryResult PackReader::WriteEntry(std::int64_t index, const fs::path& root, std::string& detail)
{
    zip_stat_t st;
    zip_stat_init(&st);
    if (!m_zip || zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
    {
        detail = "entry " + std::to_string(index) + ": " + (m_zip ? zip_strerror(m_zip) : "no pack is open");
        return EntryResult::ReadError;
    }
    const std::string_view name = st.name;
    detail = std::string(name);
    const fs::path relative = SafeRelativePath(name);
    if (relative.empty())
        return EntryResult::Refused;
    const fs::path target = root / relative;
    std::error_code ec;
    // A trailing slash marks a folder entry. It is created at once and never becomes pending, so
    // Commit and its hook do not see it. Here name cannot be empty, because an empty one was
    // refused above.
    if (name.back() == '/')
    {
        fs::create_directories(target, ec);
        if (ec)
        {
            detail += ": " + ec.message();
            return EntryResult::WriteError;
        }
        return EntryResult::Written;
    }

    // Opened before the temporary file is created, so an entry that cannot be opened leaves
    // nothing to remove.
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0));
    if (!in)
    {
        detail += ": " + std::string(zip_strerror(m_zip));
        return EntryResult::ReadError;
    }
    fs::create_directories(target.parent_path(), ec);
    if (ec)
    {
        detail += ": " + ec.message();
        return EntryResult::WriteError;
    }
    const fs::path temp = TempPathFor(target);
    // Whatever stops the entry before its rename, the temporary file goes and the target stays.
    auto fail = [&](EntryResult result, const std::string& why)
    {
        ::unlink(temp.c_str());
        detail += ": " + why;
        return result;
    };
    InstallStep();
    Fd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        return fail(EntryResult::WriteError, Errno());
    auto buffer = std::make_unique<char[]>(COPY_CHUNK);
    for (;;)
    {
        // libzip checks the entry's CRC once its end is read.
        const zip_int64_t n = zip_fread(in.get(), buffer.get(), COPY_CHUNK);
        if (n < 0)
            return fail(EntryResult::ReadError, zip_file_strerror(in.get()));
        if (n == 0)
            break;
        InstallStep();
        if (!WriteAll(out.get(), buffer.get(), static_cast<std::size_t>(n)))
            return fail(EntryResult::WriteError, Errno());
    }
    // Closed by hand because the destructor would swallow the error. The entry becomes pending
    // only after this succeeds.
    if (!out.Close())
        return fail(EntryResult::WriteError, Errno());
    // A second entry with the same path has already truncated and rewritten the shared temporary
    // file, so its bytes win. Adding it again would make Commit rename that file twice, and the
    // second rename would fail.
    if (m_pendingTargets.insert(target).second)
        m_pending.push_back({relative, target});
    m_root = root;
    return EntryResult::Written;
}

bool PackReader::Commit(std::string& detail)
{
    auto fail = [&](const std::string& name, const std::string& why)
    {
        detail = name + ": " + why;
        DiscardPending();
        return false;
    };
    if (m_pending.empty())
        return true;
    // One sync puts every written entry on disk before the first of them replaces a file.
    InstallStep();
    {
        // syncfs works on the whole file system that holds the descriptor, so opening the root is
        // enough to cover the files below it.
        Fd root(::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root.get() < 0 || ::syncfs(root.get()) != 0)
            return fail(m_root.string(), Errno());
    }
    // The hook sees every entry before the first rename, so that its refusal (a full disk while
    // it keeps the old bytes) leaves every target as it was.
    for (const Pending& p : m_pending)
    {
        std::string why;
        if (m_beforeReplace && !m_beforeReplace(p.relative, why))
            return fail(p.relative.generic_string(), why);
    }
    // A set, so that a folder with many replaced files is synced once.
    std::set<fs::path> folders;
    for (const Pending& p : m_pending)
    {
        InstallStep();
        // On failure DiscardPending goes through the whole list; for entries already renamed the
        // temporary name is gone, and its unlink has no effect.
        if (::rename(TempPathFor(p.target).c_str(), p.target.c_str()) != 0)
            return fail(p.relative.generic_string(), Errno());
        folders.insert(p.target.parent_path());
    }
    // No temporary file is left after the last rename, so the list is emptied before the folder
    // syncs, whose failure then has nothing to discard.
    m_pending.clear();
    m_pendingTargets.clear();
    for (const fs::path& folder : folders)
    {
        InstallStep();
        Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd.get() < 0 || ::fsync(fd.get()) != 0)
            return fail(folder.string(), Errno());
    }
    return true;
}
} // namespace hk
