/*
 * Turns a resource name into a decoded asset. Load checks the name, looks in a process-wide cache,
 * and otherwise matches the name against the file stems of one folder, then reads and decodes the
 * chosen file. A decoded asset enters the cache and later calls share it; a failure is not
 * remembered, so the next call searches the disk again.
 */
#include "engine/assets/Resources.h"

#include "engine/core/Application.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

namespace hk::engine
{
namespace fs = std::filesystem;

namespace
{
// Cuts at the last dot only: "a.b.json" gives "a.b". A name whose only dot comes first, such as
// ".json", stays whole.
std::string StemOf(const std::string& fileName)
{
    std::size_t dot = fileName.rfind('.');
    return dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

bool ReadWhole(const fs::path& file, std::string& out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::map<std::string, std::shared_ptr<Asset>>& Cache()
{
    static std::map<std::string, std::shared_ptr<Asset>> cache;
    return cache;
}
} // namespace

std::shared_ptr<Asset> Resources::Load(std::string_view name)
{
    if (!IsPlainRelativePath(name))
    {
        Debug::LogWarning("Resources.Load: refused the name '" + std::string(name) + "'");
        return nullptr;
    }
    fs::path relative(name);
    fs::path folder = fs::path(Application::dataPath()) / "Resources" / relative.parent_path();
    const std::string stem = relative.filename().string();
    const std::string key = (folder / stem).generic_string();
    if (auto it = Cache().find(key); it != Cache().end())
        return it->second;

    std::vector<fs::path> matches;
    std::error_code ec;
    // With the error_code overloads a missing folder ends the loop instead of throwing, and is
    // then reported as no match.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && StemOf(it->path().filename().string()) == stem)
            matches.push_back(it->path());
    if (matches.empty())
    {
        Debug::LogWarning("Resources.Load: no resource '" + std::string(name) + "'");
        return nullptr;
    }
    // Directory iteration has no fixed order; sorting makes the choice repeatable, "a.json" before
    // "a.png".
    std::sort(matches.begin(), matches.end());
    if (matches.size() > 1)
        Debug::LogWarning("Resources.Load: several files are named '" + std::string(name) + "'; using " +
                          matches.front().filename().string());

    std::string bytes;
    if (!ReadWhole(matches.front(), bytes))
    {
        Debug::LogError("Resources.Load: cannot read " + matches.front().string());
        return nullptr;
    }
    // A reference into `matches`; the lambda below captures it, so the lambda must not be kept
    // after this call.
    const fs::path& file = matches.front();
    // An atlas's texture is the file it names beside it.
    auto dependencies = [&file](std::string_view besideFile) -> std::shared_ptr<Asset>
    {
        const fs::path dependency = file.parent_path() / besideFile;
        std::string dependencyBytes;
        if (!ReadWhole(dependency, dependencyBytes))
            return nullptr;
        // The dependency is decoded without a loader of its own and is not entered in the cache.
        return LoadAssetFromBytes(dependency.generic_string(), std::move(dependencyBytes));
    };
    std::shared_ptr<Asset> asset = LoadAssetFromBytes(file.generic_string(), std::move(bytes), dependencies);
    if (asset)
        Cache().emplace(key, asset);
    return asset;
}
} // namespace hk::engine
