#pragma once
// Reads an update pack (a zip archive) entry by entry and writes each entry under the update
// folder. Entry names are outside input: a name that is absolute, holds a ".." segment, a
// backslash or a drive colon would lead outside the folder and is never written.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

    // Writes entry `index` at its relative path under `root`, creating folders and replacing
    // an existing file; `detail` receives the entry's name and, on failure, the reason.
    EntryResult WriteEntry(std::int64_t index, const std::filesystem::path& root, std::string& detail);

    // The relative path an entry name stands for, or empty when it would lead outside.
    static std::filesystem::path SafeRelativePath(std::string_view name);

private:
    ::zip* m_zip = nullptr;
    std::int64_t m_count = 0;
};
} // namespace hk
