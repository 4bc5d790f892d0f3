#include "res/ResourceManager.h"

#include "app/GameLogger.h"
#include "engine/assets/Prefab.h"
#include "engine/core/GameObject.h"
#include "res/AssetBundleMgr.h"

#include <charconv>

namespace hk
{
ResourceManager& ResourceManager::instance()
{
    static ResourceManager manager;
    return manager;
}

void ResourceManager::Init()
{
    // The path map views the rows of the table it was built from.
    m_urlDic.clear();
    m_resourceConfigFile = std::make_shared<const ConfigFile<ResourceConfigItem>>("resources");
    for (const auto& entry : m_resourceConfigFile->GetAllItems())
    {
        const ResourceConfigItem* row = &entry.item;
        if (row->editorPath.empty())
        {
            GameLogger::LogError("resource item has no editorPath, id: " + std::to_string(row->id));
            continue;
        }
        if (!m_urlDic.emplace(row->editorPath, row).second)
            GameLogger::Log("name not be same, " + row->editorPath.str());
    }
}

const ResourceConfigItem* ResourceManager::GetResourceItem(std::int32_t resID) const
{
    // The longest 32-bit value, -2147483648, takes 11 characters, so 16 are enough and the
    // conversion cannot fail.
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, resID);
    const ResourceConfigItem* row =
        m_resourceConfigFile ? m_resourceConfigFile->GetItem(std::string_view(digits, end - digits)) : nullptr;
    if (!row)
        GameLogger::LogError("getResourceItem error, not contain id: " + std::to_string(resID));
    return row;
}

const ResourceConfigItem* ResourceManager::GetResourceItem(std::string_view uri) const
{
    auto it = m_urlDic.find(uri);
    return it == m_urlDic.end() ? nullptr : it->second;
}

std::int32_t ResourceManager::Uri2Id(std::string_view uri) const
{
    const ResourceConfigItem* row = GetResourceItem(uri);
    return row ? row->id : -1;
}

std::string ResourceManager::Id2Uri(std::int32_t id) const
{
    const ResourceConfigItem* row = GetResourceItem(id);
    return row ? row->editorPath.str() : std::string();
}

void ResourceManager::FreeResource(const std::string& /*uri*/) {}

void ResourceManager::FreeResource(const std::string& /*uri*/, bool /*unloadAllLoadedObjects*/) {}

void ResourceManager::FreeResource(std::int32_t resourceID)
{
    GetResourceItem(resourceID);
}

void ResourceManager::FreeResource(std::int32_t resourceID, bool /*unloadAllLoadedObjects*/)
{
    GetResourceItem(resourceID);
}

std::shared_ptr<engine::Asset> ResourceManager::LoadForInstantiate(const std::string& uri)
{
    std::shared_ptr<engine::Asset> asset = AssetBundleMgr::instance().LoadAsset(uri);
    // A cached asset can be non-null and yet destroyed; both cases end in the same message.
    if (!asset || asset->IsDestroyed())
    {
        GameLogger::LogError("Instantiate Error, uri:" + uri);
        return nullptr;
    }
    return asset;
}

engine::GameObject* ResourceManager::InstantiateTemplate(const engine::Asset& asset)
{
    // An asset that is no template, or a template without a prefab, gives null without a message.
    const auto* templ = dynamic_cast<const engine::TemplateAsset*>(&asset);
    if (!templ || !templ->prefab())
        return nullptr;
    return templ->prefab()->Instantiate();
}
} // namespace hk
