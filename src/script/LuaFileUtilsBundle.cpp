// The device mode of the script reader: lookups in the enciphered script archives.
#include "app/GameLogger.h"
#include "engine/assets/AssetBundle.h"
#include "platform/AESEncrypt.h"
#include "script/LuaFileUtils.h"

namespace hk
{
namespace
{
// Whether the last segment of a path has an extension: a "." followed by something.
bool HasExtension(std::string_view path)
{
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so the whole path is the segment.
    const std::string_view segment = path.substr(path.rfind('/') + 1);
    const std::size_t dot = segment.rfind('.');
    // "Main.lua" and ".cfg" have an extension; "Main" and "Main." have none.
    return dot != std::string_view::npos && dot + 1 < segment.size();
}
} // namespace

std::optional<std::string> LuaFileUtils::FindInBundles(const std::string& fileName, std::string* placesTried) const
{
    const std::string base = std::string(SCRIPT_ROOT) + fileName;
    const std::string fallback = base + ".lua.bytes";
    // "Main" may be stored as "Main.bytes" or "Main.lua.bytes", while "Main.lua" is looked up as
    // "Main.lua.bytes" alone. A dotted name such as "ui.Panel" counts as having an extension and
    // gets no second try.
    const bool mayFallBack = !HasExtension(base);
    // Once an archive lacked the ".bytes" name, the following archives are searched under
    // the ".lua.bytes" name only.
    std::string path = base + ".bytes";
    for (const std::shared_ptr<engine::AssetBundle>& bundle : m_luaBundleList)
    {
        std::optional<std::string> stored = bundle->ReadEntry(path);
        // The comparison with `fallback` keeps later archives from being asked twice for the same
        // name.
        if (!stored && mayFallBack && path != fallback)
        {
            if (placesTried)
                *placesTried += "\n\tno file '" + path + "' in " + bundle->name();
            path = fallback;
            stored = bundle->ReadEntry(path);
        }
        if (!stored)
        {
            if (placesTried)
                *placesTried += "\n\tno file '" + path + "' in " + bundle->name();
            continue;
        }
        try
        {
            // The first archive that holds the entry decides: one that does not decipher throws
            // instead of giving way to the next archive.
            return AESEncrypt::Decrypt(std::string_view(*stored));
        }
        catch (const CryptographicException& e)
        {
            throw CryptographicException(std::string(e.what()) + ": " + path + " in " + bundle->name());
        }
    }
    // With no archives the loop adds no line, so this one tells an empty list from a missing
    // script.
    if (placesTried && m_luaBundleList.empty())
        *placesTried += "\n\tno script archive is open";
    return std::nullopt;
}

std::optional<std::string> LuaFileUtils::ReadFromBundles(const std::string& fileName, std::string* placesTried) const
{
    std::optional<std::string> bytes = FindInBundles(fileName, placesTried);
    // Only a missing script is logged; an empty one is a valid result.
    if (!bytes)
        GameLogger::LogError("LuaFileUtils.ReadBytesFromAssetBundle " + std::string(SCRIPT_ROOT) + fileName);
    return bytes;
}

std::optional<std::string> LuaFileUtils::ReadBytesFromAssetBundle(const std::string& fileName)
{
    return ReadFromBundles(fileName, nullptr);
}

std::string LuaFileUtils::ReadStringFromAssetBundle(const std::string& fileName)
{
    return FindInBundles(fileName, nullptr).value_or(std::string());
}
} // namespace hk
