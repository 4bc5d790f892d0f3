/*
 * Loads an asset by its name without extension from the Resources folder under the data path. Load
 * checks the name, looks in the cache, then scans the folder for matching files and passes the
 * bytes of the first to LoadAssetFromBytes. Only successful loads are cached, so a failed name is
 * searched for again at the next call.
 */
#include "engine/Resources.h"

#include "engine/Application.h"
#include "engine/Log.h"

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
// Names come from scripts and tables: only plain relative paths inside the folder.
bool IsInsideName(std::string_view name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
        name.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t slash = name.find('/', start);
        // "ui/icons/star" passes as three segments; "ui//star" and "ui/" fail on an empty one, and
        // "ui/../star" on "..".
        std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

std::string StemOf(const std::string& fileName)
{
    std::size_t dot = fileName.rfind('.');
    // Only the last extension goes: "star.v2.png" gives "star.v2". A leading dot does not count,
    // so ".hidden" stays whole.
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
    if (!IsInsideName(name))
    {
        Debug::LogWarning("Resources.Load: refused the name '" + std::string(name) + "'");
        return nullptr;
    }
    fs::path relative(name);
    fs::path folder = fs::path(Application::dataPath()) / "Resources" / relative.parent_path();
    // The last segment is taken whole, so asking for "star.png" does not find the file star.png.
    const std::string stem = relative.filename().string();
    const std::string key = (folder / stem).generic_string();
    if (auto it = Cache().find(key); it != Cache().end())
        return it->second;

    std::vector<fs::path> matches;
    std::error_code ec;
    // With the error code, a missing folder ends the loop with no matches and leads to the warning
    // below, not to an exception.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && StemOf(it->path().filename().string()) == stem)
            matches.push_back(it->path());
    if (matches.empty())
    {
        Debug::LogWarning("Resources.Load: no resource '" + std::string(name) + "'");
        return nullptr;
    }
    // Directory order is unspecified; sorting makes star.jpg win over star.png on every run.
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
    std::shared_ptr<Asset> asset = LoadAssetFromBytes(matches.front().generic_string(), std::move(bytes));
    if (asset)
        Cache().emplace(key, asset);
    return asset;
}
} // namespace hk::engine
