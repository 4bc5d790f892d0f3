#pragma once
// The application version (fixed by the installed application) and the resource version
// (advanced by every installed update pack). The built-in resource "version" gives both; the
// resource version reached by updates is cached in the writable data directory, in
// "update/version.txt", so that the next start knows which packs are in place.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hk
{
// A missing or malformed built-in version, or a cache file that cannot be read or written.
class VersionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class VersionMgr
{
public:
    static VersionMgr& instance();

    // Reads the built-in and the cached versions; the higher resource version wins. Throws
    // VersionError when the built-in resource is missing or lacks a key (start-up cannot go on).
    // When the previous start after an update never reached "Main.Start", the files and the
    // version that update replaced are restored first (UpdateRollback.h).
    void Init();
    // The start-up calls these just before "Main.Init" and once "Main.Start" has returned: a
    // start that reaches the first and not the second is undone on the next start; after the
    // second, what the last installs replaced is no longer kept.
    void OnGameStarting();
    void OnGameStarted();

    // -1, 0 or 1 as v1 is lower than, equal to or higher than v2, part by part as numbers.
    // Identical texts are equal without parsing. Parts of v2 beyond v1's are not looked at; a
    // part missing from v2, or a part that is not a decimal integer, counts as 0.
    static int CompareVersion(std::string_view v1, std::string_view v2);
    // The first part, then every later part padded to two digits, read as one integer:
    // 1.2.3.4 gives 1020304. Throws std::invalid_argument when that is no 32-bit integer.
    static std::int32_t VersionCode(std::string_view version);

    // The cached resource version, "0.0.0.0" without a cache file; throws VersionError when the
    // file exists but cannot be read.
    std::string ReadCacheResVersion() const;
    // Makes resVersion current and stores it. The new text replaces the file whole (written
    // beside it and renamed over it), so a crash leaves the old or the new version, never a
    // mixture. Throws VersionError when it cannot be stored; the version in memory has changed.
    void UpdateResVersion(const std::string& version);
    void DeleteCacheResVersion();
    // The writable data directory + "/update/version.txt".
    std::string cacheResVersionFile() const;

    std::string appVersion = "0.0.0.0";
    std::string resVersion = "0.0.0.0";

private:
    VersionMgr() = default;
};
} // namespace hk
