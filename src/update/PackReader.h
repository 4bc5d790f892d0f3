#pragma once
// Reads an update pack (a zip archive) entry by entry and writes each entry under the update
// folder. Entry names are outside input: a name that is absolute, holds a ".." segment, a
// backslash or a drive colon would lead outside the folder and is never written.
//
// An entry never overwrites a live file: WriteEntry puts its bytes in a temporary file beside
// the target, and Commit, once every entry is written, syncs them to disk in one go, renames
// each over its target and syncs the folders. A kill or a full disk at any moment leaves every
// target with its old bytes or its new ones; the caller records the pack's version only after
// Commit. One file-system sync for the whole pack instead of one per entry keeps the frames of
// an install short where a sync costs milliseconds (flash storage).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace hk
{
class PackReader
{
public:
    enum class EntryResult
    {
        Written,
        Refused,    // the name leads outside the folder: nothing written
        ReadError,  // the pack is broken (bad data, checksum, truncation)
        WriteError, // the pack is fine, the file could not be written
    };

    PackReader() = default;
    ~PackReader();
    PackReader(const PackReader&) = delete;
    PackReader& operator=(const PackReader&) = delete;

    // False with the reason in `error` when the file is no readable zip archive.
    bool Open(const std::string& path, std::string& error);
    void Close();
    std::int64_t EntryCount() const { return m_count; }

    // The sum of the entries' uncompressed sizes, as the central directory gives them.
    std::int64_t UncompressedSize() const;

    // Runs in Commit for every entry once the new bytes of all are on disk, before the first of
    // them replaces its target: false (with the reason) keeps every target as it is and fails
    // the commit.
    using BeforeReplace = std::function<bool(const std::filesystem::path& relative, std::string& error)>;
    void SetBeforeReplace(BeforeReplace hook) { m_beforeReplace = std::move(hook); }

    // Writes entry `index` for its relative path under `root`, creating folders; the file
    // replaces the target at Commit. `detail` receives the entry's name and, on failure, the
    // reason. Of two entries with one path the later one wins.
    EntryResult WriteEntry(std::int64_t index, const std::filesystem::path& root, std::string& detail);
    // Syncs the written entries, renames each over its target in entry order, and syncs the
    // folders. False with the entry's name and the reason in `detail`: the targets renamed so
    // far hold their new bytes, the others their old ones, and no temporary file is left.
    bool Commit(std::string& detail);

    // The name of the temporary file that an entry is written to before it replaces `target`.
    static std::filesystem::path TempPathFor(const std::filesystem::path& target);

    // The relative path an entry name stands for, or empty when it would lead outside.
    static std::filesystem::path SafeRelativePath(std::string_view name);

private:
    ::zip* m_zip = nullptr;
    std::int64_t m_count = 0;
    struct Pending
    {
        std::filesystem::path relative;
        std::filesystem::path target;
    };
    void DiscardPending();

    BeforeReplace m_beforeReplace;
    std::vector<Pending> m_pending;
    std::set<std::filesystem::path> m_pendingTargets;
    std::filesystem::path m_root;
};
} // namespace hk
