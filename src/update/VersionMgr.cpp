/*
 * Decides which resource version the application runs on and stores that version on disk. Init
 * reads the built-in versions, lets UpdateRollback undo a failed start, then takes the cached
 * version if it is newer. UpdateResVersion replaces the cached file after an install, and the next
 * Init reads it back. OnGameStarting and OnGameStarted tell UpdateRollback how far a start got,
 * and the former has to come first.
 */
#include "update/VersionMgr.h"

#include "app/GameLogger.h"
#include "engine/assets/Asset.h"
#include "engine/assets/Resources.h"
#include "engine/core/Application.h"
#include "update/InstallStep.h"
#include "update/UpdateRollback.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <unistd.h>
#include <vector>

namespace hk
{
namespace fs = std::filesystem;

namespace
{
constexpr const char* DEFAULT_VERSION = "0.0.0.0";

// Returns at least one part, and keeps empty ones: "1..2" gives "1", "" and "2". The parts are
// views into the caller's text, which must outlive them.
std::vector<std::string_view> SplitParts(std::string_view version)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t dot = version.find('.', start);
        parts.push_back(version.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// A decimal part without leading zeros; a part that is no decimal integer reads as "0". Parts
// are compared as digit strings, so no length of number overflows.
std::string_view NumericPart(std::string_view part)
{
    if (part.empty() || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return "0";
    const std::size_t first = part.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view("0") : part.substr(first);
}

// Without leading zeros the longer number is the larger, so "10" beats "9" by length alone. With
// equal lengths the text order is the numeric order, and "007" equals "7".
int CompareParts(std::string_view a, std::string_view b)
{
    a = NumericPart(a);
    b = NumericPart(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string VersionText(const nlohmann::json& doc, const char* key)
{
    auto it = doc.find(key);
    if (it == doc.end() || !(it->is_string() || it->is_number()))
        throw VersionError(std::string("VersionMgr: the built-in resource \"version\" has no \"") + key + "\"");
    // A JSON number is accepted too and turned into its text, so 5 reads as "5".
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Reads errno, so it must run before any cleanup call that could change it.
std::string SystemError(const std::string& what, const std::string& path)
{
    return "VersionMgr: cannot " + what + " " + path + ": " + std::strerror(errno);
}

// Writes the whole text to a file of its own and renames it over `path`, after it reached
// the disk: readers see the old content or the new one, never a part of either.
void ReplaceFile(const std::string& path, std::string_view text)
{
    // Beside the target, so that the rename stays within one file system.
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw VersionError(SystemError("write", temp));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < text.size())
    {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as a failure; otherwise the loop could repeat without
        // progress.
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The bytes must be on disk before the rename, or a power loss could leave the new name on
    // incomplete content.
    ok = ok && ::fsync(fd) == 0;
    // The message is built before close, which may overwrite errno.
    const std::string failure = ok ? std::string() : SystemError("write", temp);
    ::close(fd);
    InstallStep();
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
    {
        // The rename itself reaches the disk with the folder.
        const int dir = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The new content is already in place, so a folder that cannot be opened or synced raises
        // no error.
        if (dir >= 0)
        {
            ::fsync(dir);
            ::close(dir);
        }
        return;
    }
    // Built before the unlink for the same reason: errno still belongs to the rename.
    const std::string message = ok ? SystemError("replace", path) : failure;
    ::unlink(temp.c_str());
    throw VersionError(message);
}
} // namespace

VersionMgr& VersionMgr::instance()
{
    static VersionMgr mgr;
    return mgr;
}

void VersionMgr::Init()
{
    auto asset = engine::Resources::Load<engine::TextAsset>("version");
    if (!asset)
        throw VersionError("VersionMgr: the built-in resource \"version\" is missing");
    // With exceptions turned off, a syntax error gives a discarded value, which the next check
    // turns into a VersionError.
    const nlohmann::json doc = nlohmann::json::parse(asset->text(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        throw VersionError("VersionMgr: the built-in resource \"version\" is not a JSON object");
    appVersion = VersionText(doc, "app_version");
    resVersion = VersionText(doc, "res_version");

    // Must run before the cached version is read, because a restore can put back an older
    // version.txt or remove the one an install added.
    UpdateRollback::RestoreIfStartFailed(fs::path(cacheResVersionFile()).parent_path());

    const std::string cached = ReadCacheResVersion();
    // Only a strictly newer cache wins. If the application ships resources 1.3.0 and the cache
    // still says 1.2.9, the built-in 1.3.0 stays.
    if (CompareVersion(cached, resVersion) > 0)
        resVersion = cached;
    GameLogger::Log("appVersion: " + appVersion + ", resVersion: " + resVersion);
}

int VersionMgr::CompareVersion(std::string_view v1, std::string_view v2)
{
    if (v1 == v2)
        return 0;
    const auto parts1 = SplitParts(v1);
    const auto parts2 = SplitParts(v2);
    for (std::size_t i = 0; i < parts1.size(); ++i)
    {
        // A part that v2 lacks reads as "0". The first difference decides: "1.10.0" against
        // "1.9.5" is equal at 1, then 10 beats 9 and the result is 1.
        const int c = CompareParts(parts1[i], i < parts2.size() ? parts2[i] : std::string_view("0"));
        if (c != 0)
            return c;
    }
    return 0;
}

std::int32_t VersionMgr::VersionCode(std::string_view version)
{
    const auto parts = SplitParts(version);
    std::string joined(parts.front());
    for (std::size_t i = 1; i < parts.size(); ++i)
    {
        // Parts after the first are padded on the left to two digits, so "1.2.3" becomes "10203"
        // and "1.12.3" becomes "11203". Longer parts are kept whole.
        if (parts[i].size() < 2)
            joined.append(2 - parts[i].size(), '0');
        joined += parts[i];
    }
    std::int32_t code = 0;
    const auto [end, ec] = std::from_chars(joined.data(), joined.data() + joined.size(), code);
    // The whole text must be consumed and fit: "1.2.x" stops at the x of "1020x", and "22.0.0.0.0"
    // gives 2200000000, above the 32-bit limit of 2147483647. Both throw.
    if (ec != std::errc() || end != joined.data() + joined.size())
        throw std::invalid_argument("VersionCode: '" + std::string(version) + "' is no version of 32-bit size");
    return code;
}

std::string VersionMgr::ReadCacheResVersion() const
{
    const std::string path = cacheResVersionFile();
    std::error_code ec;
    // No cached file is the normal state before the first install. The default of zeros is never
    // newer than the built-in version, so Init keeps that one.
    if (!fs::exists(path, ec))
        return DEFAULT_VERSION;
    std::ifstream in(path, std::ios::binary);
    std::string text;
    if (in)
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || in.bad())
        throw VersionError(SystemError("read", path));
    return text;
}

void VersionMgr::UpdateResVersion(const std::string& version)
{
    resVersion = version;
    const std::string path = cacheResVersionFile();
    std::error_code ec;
    // The first install may find no folder yet; one that already exists is no error.
    fs::create_directories(fs::path(path).parent_path(), ec);
    if (ec)
        throw VersionError("VersionMgr: cannot create the folder of " + path + ": " + ec.message());
    ReplaceFile(path, version);
    GameLogger::LogGreen("更新本地缓存版本号：" + version);
}

void VersionMgr::OnGameStarting()
{
    UpdateRollback::GameStarting();
}

void VersionMgr::OnGameStarted()
{
    UpdateRollback::GameStarted();
}

void VersionMgr::DeleteCacheResVersion()
{
    std::error_code ec;
    // A missing file is no error, and other failures are ignored. resVersion in memory stays as it
    // is; the next Init falls back to the built-in version.
    fs::remove(cacheResVersionFile(), ec);
}

std::string VersionMgr::cacheResVersionFile() const
{
    // Init passes this file's folder to UpdateRollback as the root, and UpdateRollback looks for
    // "version.txt" there by its own constant, so the file name must match in both.
    return engine::Application::persistentDataPath() + "/update/version.txt";
}
} // namespace hk
