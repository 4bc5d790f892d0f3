#pragma once
// The resource registry: numeric resource ids and their asset paths from the table
// "resources", and objects made from them. A template asset gives a new scene object on every
// Instantiate; any other asset is the shared object itself (one atlas, one clip for all
// callers). Assets stay cached by the archive loader. Main thread only.

#include "engine/assets/Asset.h"
#include "engine/core/GameObject.h"
#include "res/ConfigFile.h"
#include "res/ResourceConfigItem.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace hk
{
// What Instantiate<T> gives: the new scene object, or the shared asset.
template <class T>
using InstantiateResult =
    std::conditional_t<std::is_same_v<T, engine::GameObject>, engine::GameObject*, std::shared_ptr<T>>;

class ResourceManager
{
public:
    static ResourceManager& instance();
    // A registry of one's own (scripts may make one); empty until its Init.
    ResourceManager() = default;

    // Loads the table and maps each path to its first row. A second call reloads the table and
    // builds the path map afresh; rows handed out before belong to the table they came from.
    void Init();
    // What keeps the rows that GetResourceItem returns alive: the table they belong to (null
    // before Init). Holders that outlive the next Init share it.
    std::shared_ptr<const void> RowsOwner() const { return m_resourceConfigFile; }

    // Null, with a message, when the id is not registered.
    const ResourceConfigItem* GetResourceItem(std::int32_t resID) const;
    // Null, silently, when no row has this path.
    const ResourceConfigItem* GetResourceItem(std::string_view uri) const;
    // The id of the path's first row, or -1.
    std::int32_t Uri2Id(std::string_view uri) const;

    template <class T> InstantiateResult<T> Instantiate(std::int32_t id) { return Instantiate<T>(Id2Uri(id)); }
    template <class T> InstantiateResult<T> Instantiate(const std::string& uri);
    // The form scripts use.
    engine::GameObject* InstantiateGameObject(std::int32_t id) { return Instantiate<engine::GameObject>(id); }

    // Release nothing: the archive loader keeps its assets for the run. The id forms look the
    // id up (an unknown id is reported).
    void FreeResource(const std::string& uri);
    void FreeResource(const std::string& uri, bool unloadAllLoadedObjects);
    void FreeResource(std::int32_t resourceID);
    void FreeResource(std::int32_t resourceID, bool unloadAllLoadedObjects);

private:
    // The row's path, or the empty text (after GetResourceItem's message).
    std::string Id2Uri(std::int32_t id) const;
    // The asset at `uri`, or null after "Instantiate Error, uri:".
    static std::shared_ptr<engine::Asset> LoadForInstantiate(const std::string& uri);
    static engine::GameObject* InstantiateTemplate(const engine::Asset& asset);

    std::shared_ptr<const ConfigFile<ResourceConfigItem>> m_resourceConfigFile;
    // Views into the rows' paths; the rows live as long as the table.
    std::unordered_map<std::string_view, const ResourceConfigItem*> m_urlDic;
};

template <class T> InstantiateResult<T> ResourceManager::Instantiate(const std::string& uri)
{
    static_assert(std::is_same_v<T, engine::GameObject> || std::is_base_of_v<engine::Asset, T>,
                  "Instantiate makes scene objects from templates or hands out assets");
    std::shared_ptr<engine::Asset> asset = LoadForInstantiate(uri);
    if constexpr (std::is_same_v<T, engine::GameObject>)
        return asset ? InstantiateTemplate(*asset) : nullptr;
    else
        return std::dynamic_pointer_cast<T>(asset);
}
} // namespace hk
