#pragma once
// An asset archive: a zip file whose entries are assets, opened from a file or from bytes in
// memory. An entry is found by its stored path ("Assets/GameRes/BaseRes/HotUpdatePanel.prefab"),
// by its file name ("sprite2atlas.bytes") or by its file name without the extension
// ("resources"). When several entries share a short name the first in stored order wins and
// the ambiguity is logged once per name.
//
// A loaded entry is kept while the archive is open: a second load returns the same asset. Main
// thread only.

#include "engine/assets/Asset.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace hk::engine
{
class AssetBundle final : public Object
{
public:
    struct Entry
    {
        std::string name; // the stored path
        std::uint64_t size;
        std::uint64_t compressedSize;
    };

    // Null, with the reason in the engine's log, when the file is missing or is no readable
    // archive. The archive is named after the file.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
    // The same for an archive held in memory; `name` only names it in messages.
    static std::shared_ptr<AssetBundle> LoadFromMemory(std::string bytes, std::string name = {});

    ~AssetBundle() override;

    // The decoded asset, or null when there is no such entry, the archive was unloaded, or the
    // entry cannot be read or decoded (logged).
    std::shared_ptr<Asset> LoadAsset(std::string_view name);
    template <class T> std::shared_ptr<T> LoadAsset(std::string_view name)
    {
        return std::dynamic_pointer_cast<T>(LoadAsset(name));
    }
    // The entry's stored bytes, undecoded; none as for LoadAsset.
    std::optional<std::string> ReadEntry(std::string_view name);
    bool Contains(std::string_view name);
    // Every file entry in stored order (folder entries are left out).
    const std::vector<Entry>& entries() const { return m_entries; }

    // Closes the archive. With `unloadAllLoadedObjects` the assets loaded from it are unloaded
    // too and read as destroyed; without, they stay valid for whoever holds them.
    void Unload(bool unloadAllLoadedObjects);
    bool isUnloaded() const { return m_zip == nullptr; }

    AssetBundle(const AssetBundle&) = delete;
    AssetBundle& operator=(const AssetBundle&) = delete;

private:
    struct Index;

    AssetBundle(std::string name, ::zip* archive, std::string memory);
    void BuildIndex();
    // Index into m_entries, or -1; warns once about an ambiguous short name.
    std::int64_t Find(std::string_view name);
    std::optional<std::string> Read(std::size_t entry);

    ::zip* m_zip;
    std::string m_memory; // the bytes a memory archive reads from
    std::vector<Entry> m_entries;
    std::vector<std::uint64_t> m_zipIndex; // the zip index of each entry
    std::unique_ptr<Index> m_index;
    std::vector<std::shared_ptr<Asset>> m_loaded; // by entry, null until loaded
};
} // namespace hk::engine
