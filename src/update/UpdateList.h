#pragma once
// The update server's document "update_list2.json": a JSON array of application versions,
// each with the resource packs built for it. The document is outside input: it is read into
// these types strictly (exact key names, exact types) or refused with the reason.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hk
{
// One resource pack: a zip archive whose entries are paths relative to the update folder.
struct PackInfo
{
    std::string resVersion; // reached once this pack is installed
    std::string md5;        // of the pack file; 32 hexadecimal digits, either case
    std::int32_t size = 0;  // of the pack file, in bytes
    std::string url;        // where the pack file is downloaded from
};

// One application version that exists on the server.
struct UpdateInfo
{
    std::string appVersion;
    std::string appUrl; // where a player gets that application
    std::vector<PackInfo> updateList;
};

// Progress of the pack being fetched.
struct DownloadingInfo
{
    std::int64_t curDownloadSize = 0;
    std::int64_t targetDownloadSize = 0;
    std::int32_t packIndex = 0;
    std::int32_t totalPackCount = 0;
};

// The list, or no value with the reason in `error`. Required: "appVersion" (text) of every
// entry; "resVersion", "md5", "url" (texts) and "size" (a 32-bit integer) of every pack.
// "appUrl" (text) and "updateList" (array) may be missing. Versions must be version texts.
std::optional<std::vector<UpdateInfo>> ParseUpdateList(std::string_view json, std::string& error);

// Decimal integers joined by ".".
bool IsVersionText(std::string_view text);
// 32 hexadecimal digits, either case.
bool IsMd5Text(std::string_view text);
std::string ToLowerAscii(std::string_view text);
// Why a pack cannot be installed (a bad MD5 text, a negative size, an address that is neither
// https nor http to a loopback address), or empty when it can.
std::string PackProblem(const PackInfo& pack);
} // namespace hk
