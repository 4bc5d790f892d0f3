/*
 * Opens a zip archive through libzip, indexes its file entries and decodes them on demand. Both
 * LoadFrom functions end in BuildIndex, which needs m_zip set and fills m_entries, m_zipIndex and
 * m_loaded side by side, so that one entry number serves all three. A load runs from Find to that
 * number, from Read to the checked bytes, and from LoadAssetFromBytes to the asset kept in
 * m_loaded. Unload empties all of this, after which Find reports every name as absent.
 */
#include "engine/assets/AssetBundle.h"

#include "engine/assets/ZipError.h"
#include "engine/core/Log.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>
#include <zip.h>

namespace hk::engine
{
namespace
{
// A damaged header may declare any size: memory grows with the bytes that really arrive.
constexpr std::uint64_t FIRST_READ_LIMIT = 16u << 20;

// `is_transparent`, together with std::equal_to<>, lets the maps be searched with a string_view
// without building a std::string for each lookup.
struct StringHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};

std::string_view FileNameOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Drops the last extension only; a name whose sole dot comes first, such as ".bytes", is its own
// stem.
std::string_view StemOf(std::string_view fileName)
{
    std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

} // namespace

// The three ways to name an entry; every value is a position in m_entries, not an index of the
// zip.
struct AssetBundle::Index
{
    struct ShortName
    {
        std::size_t first;
        bool ambiguous = false;
        bool warned = false;
    };
    using PathMap = std::unordered_map<std::string, std::size_t, StringHash, std::equal_to<>>;
    using ShortMap = std::unordered_map<std::string, ShortName, StringHash, std::equal_to<>>;

    PathMap byPath;
    ShortMap byFileName;
    ShortMap byStem;

    // try_emplace leaves an existing key alone, so the first entry stands: if entries 4 and 9 are
    // both called "hero.png", the key keeps 4 and turns ambiguous.
    static void AddShort(ShortMap& map, std::string_view key, std::size_t entry)
    {
        auto [it, added] = map.try_emplace(std::string(key), ShortName{entry});
        if (!added)
            it->second.ambiguous = true;
    }
};

// `archive` may be null: LoadFromMemory creates the object first and sets m_zip once the archive
// is open.
AssetBundle::AssetBundle(std::string name, ::zip* archive, std::string memory)
    : Object(std::move(name)), m_zip(archive), m_memory(std::move(memory)), m_index(std::make_unique<Index>())
{
}

AssetBundle::~AssetBundle()
{
    if (m_zip)
        zip_discard(m_zip);
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path)
{
    std::string name = std::filesystem::path(path).filename().string();
    // libzip reads an empty file as an empty archive; for an asset archive it is a damaged one.
    std::error_code ec;
    // A missing file or a failed size query falls through to zip_open, which then supplies the
    // reason.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0 && !ec)
    {
        Debug::LogError("AssetBundle: cannot open '" + path + "': the file is empty");
        return nullptr;
    }
    int code = 0;
    ::zip* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (!archive)
    {
        Debug::LogError("AssetBundle: cannot open '" + path + "': " + ZipErrorText(code));
        return nullptr;
    }
    std::shared_ptr<AssetBundle> bundle(new AssetBundle(std::move(name), archive, {}));
    bundle->BuildIndex();
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::string bytes, std::string name)
{
    // The archive reads from the object's own copy of the bytes, which then never moves.
    std::shared_ptr<AssetBundle> bundle(new AssetBundle(std::move(name), nullptr, std::move(bytes)));
    const std::string shown = bundle->name().empty() ? "(memory)" : bundle->name();
    if (bundle->m_memory.empty())
    {
        Debug::LogError("AssetBundle: cannot open '" + shown + "' from memory: no data");
        return nullptr;
    }

    zip_error_t error;
    zip_error_init(&error);
    // libzip reads straight from m_memory; the 0 tells it not to free that buffer. The bytes must
    // therefore outlive m_zip.
    zip_source_t* source = zip_source_buffer_create(bundle->m_memory.data(), bundle->m_memory.size(), 0, &error);
    ::zip* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (!archive)
    {
        Debug::LogError("AssetBundle: cannot open '" + shown + "' from memory: " + zip_error_strerror(&error));
        // A successful open takes over the source; after a failed one it still belongs to this
        // function.
        if (source)
            zip_source_free(source);
        zip_error_fini(&error);
        return nullptr;
    }
    zip_error_fini(&error);
    // From here on the destructor closes the archive; on the earlier returns m_zip is null and
    // there is nothing to close.
    bundle->m_zip = archive;
    bundle->BuildIndex();
    return bundle;
}

void AssetBundle::BuildIndex()
{
    zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
    {
        zip_stat_t st;
        if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        std::string_view stored = st.name;
        if (stored.empty() || stored.back() == '/')
            continue; // a folder
        // The number the entry will get, taken before push_back so that the path map can be tried
        // first.
        std::size_t entry = m_entries.size();
        if (!m_index->byPath.try_emplace(std::string(stored), entry).second)
            continue; // a repeated stored path: the first one stands
        m_entries.push_back(Entry{std::string(stored), (st.valid & ZIP_STAT_SIZE) ? st.size : 0,
                                  (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0});
        // Skipped folders and repeats make the two numberings drift apart: for "ui/", "ui/a.png",
        // "ui/b.png" the entries 0 and 1 have the zip indexes 1 and 2.
        m_zipIndex.push_back(static_cast<std::uint64_t>(i));
        std::string_view fileName = FileNameOf(stored);
        Index::AddShort(m_index->byFileName, fileName, entry);
        Index::AddShort(m_index->byStem, StemOf(fileName), entry);
    }
    m_loaded.resize(m_entries.size());
}

std::int64_t AssetBundle::Find(std::string_view name)
{
    if (!m_zip)
        return -1;
    // Full paths are unique in the index, so a match here needs no warning.
    if (auto it = m_index->byPath.find(name); it != m_index->byPath.end())
        return static_cast<std::int64_t>(it->second);
    // File names go before stems, so a name that matches both means the file name. The maps are
    // reached by pointer because `warned` is changed in place.
    for (Index::ShortMap* map : {&m_index->byFileName, &m_index->byStem})
    {
        auto it = map->find(name);
        if (it == map->end())
            continue;
        Index::ShortName& found = it->second;
        if (found.ambiguous && !found.warned)
        {
            found.warned = true;
            Debug::LogWarning("AssetBundle '" + this->name() + "': several entries are named '" + std::string(name) +
                              "'; using the first, '" + m_entries[found.first].name + "'");
        }
        return static_cast<std::int64_t>(found.first);
    }
    return -1;
}

bool AssetBundle::Contains(std::string_view name)
{
    // Going through Find, this too may log the ambiguity warning.
    return Find(name) >= 0;
}

// Needs an open archive and a valid entry number, both of which a result of Find at 0 or above
// guarantees.
std::optional<std::string> AssetBundle::Read(std::size_t entry)
{
    const Entry& info = m_entries[entry];
    zip_file_t* file = zip_fopen_index(m_zip, m_zipIndex[entry], 0);
    if (!file)
    {
        Debug::LogError("AssetBundle '" + name() + "': cannot read '" + info.name + "': " + zip_strerror(m_zip));
        return std::nullopt;
    }

    std::string data(static_cast<std::size_t>(std::min(info.size, FIRST_READ_LIMIT)), '\0');
    std::size_t got = 0;
    std::string failure;
    for (;;)
    {
        // Grows only when the buffer is full and more is declared: an entry of 40 MiB gets 16,
        // then 32, then 40 MiB.
        if (got == data.size() && got < info.size)
            data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(info.size, 2 * data.size())));
        // Once the declared size is in, one more read reaches the end, where the checksum and
        // the size are verified.
        char probe;
        char* at = got < data.size() ? data.data() + got : &probe;
        std::size_t room = got < data.size() ? data.size() - got : 1;
        zip_int64_t n = zip_fread(file, at, room);
        if (n < 0)
        {
            failure = zip_file_strerror(file);
            break;
        }
        if (n == 0)
            break;
        // A byte landing in the probe lies beyond the declared size.
        if (at == &probe)
        {
            failure = "more data than its declared size";
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // The error text was copied into `failure` before this, as libzip's own string belongs to the
    // file being closed.
    zip_fclose(file);
    // On success `got` equals the declared size, and the buffer has grown to just that, so no
    // filler zeros are left at its end.
    if (failure.empty() && got != info.size)
        failure = "truncated data";
    if (!failure.empty())
    {
        Debug::LogError("AssetBundle '" + name() + "': cannot read '" + info.name + "': " + failure);
        return std::nullopt;
    }
    return data;
}

// Reads from the archive on each call and leaves m_loaded alone. An unknown name gives nullopt
// without an error in the log.
std::optional<std::string> AssetBundle::ReadEntry(std::string_view name)
{
    std::int64_t entry = Find(name);
    if (entry < 0)
        return std::nullopt;
    return Read(static_cast<std::size_t>(entry));
}

std::shared_ptr<Asset> AssetBundle::LoadAsset(std::string_view name)
{
    std::int64_t found = Find(name);
    if (found < 0)
        return nullptr;
    auto entry = static_cast<std::size_t>(found);
    if (m_loaded[entry])
        return m_loaded[entry];
    std::optional<std::string> bytes = Read(entry);
    if (!bytes)
        return nullptr;
    // For "ui/hero.spriteatlas" the folder is "ui/". Without a slash, npos + 1 wraps to 0 and the
    // folder is empty.
    const std::string& stored = m_entries[entry].name;
    // Assets that name others (an atlas its texture) find them beside themselves in this archive.
    const std::string folder = stored.substr(0, stored.rfind('/') + 1);
    // The lambda refers to the local `folder`, so it may be called only until this call returns.
    // It reenters LoadAsset, so a dependency lands in m_loaded as well.
    std::shared_ptr<Asset> asset = LoadAssetFromBytes(stored, std::move(*bytes),
                                                      [this, &folder](std::string_view relative)
                                                      { return LoadAsset(folder + std::string(relative)); });
    m_loaded[entry] = asset; // a failed decoding is retried on the next load
    return asset;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects)
{
    // Must run before m_loaded is cleared. After an Unload(false) the list is empty, so a later
    // Unload(true) no longer reaches those assets.
    if (unloadAllLoadedObjects)
        for (const std::shared_ptr<Asset>& asset : m_loaded)
            if (asset)
                asset->Unload();
    // Closed before m_memory is let go, since a memory archive reads from it.
    if (m_zip)
        zip_discard(m_zip);
    // Keeps the destructor or a second Unload from discarding the archive twice, and makes Find
    // return -1.
    m_zip = nullptr;
    m_memory = std::string();
    m_entries.clear();
    m_zipIndex.clear();
    m_loaded.clear();
    m_index = std::make_unique<Index>();
}
} // namespace hk::engine
