#pragma once
// The one place that finds and opens the asset archives (".bundle" files, one per top-level
// resource folder) and loads assets from them. An archive is looked for first in the update
// directory that the hot update fills, then in the extension directory, last among the
// packaged archives, so a downloaded archive replaces the shipped one without any other change.
// Every archive opened and every asset loaded is kept for the rest of the run, misses of the
// packaged read included. Main thread only: the packaged read blocks until it completes.

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace hk
{
class AssetBundleMgr
{
public:
    // Inside an archive an asset is stored under this root followed by its path.
    static constexpr std::string_view ASSET_ROOT = "Assets/GameRes/";

    static AssetBundleMgr& instance();

    // Opens the configuration archive "normal_cfg.bundle"; the start-up sequence calls it once,
    // before the hot update.
    void PreloadAssetBundles();
    // The opened archive or null. A packaged archive that could not be had is remembered as
    // null; one in the update or extension directory that fails to open is tried again next time.
    std::shared_ptr<engine::AssetBundle> LoadAssetBundle(const std::string& abName);
    // The asset at `uri` ("BaseRes/HotUpdatePanel.prefab": its first segment names the archive,
    // "baseres.bundle"), of any kind, or null. A file named like the asset's file name in the
    // update directory is opened as the archive instead (one asset shipped by an update).
    std::shared_ptr<engine::Asset> LoadAsset(const std::string& uri);
    // Reads the packaged archive `abName` into the archive map (used by LoadAssetBundle).
    void GetFromStreamingAssets(const std::string& abName);

    // The kind a path names by its ending; everything that is no template, audio clip, sprite
    // atlas, material or animation clip counts as an archive.
    static engine::AssetKind GetAssetType(std::string_view uri);

    // The writable data directory + "/update/" and + "/ext/"; the application data directory
    // + "!assets/res/" (where an Android package keeps the packaged archives).
    static std::string updatePath();
    static std::string extPath();
    static std::string internalPath();

    // The configuration archive opened at start-up, or null.
    const std::shared_ptr<engine::AssetBundle>& normalCfgBundle() const { return m_normalCfgBundle; }

    // Forgets every archive and asset, as at the start of a run.
    void Reset();

private:
    AssetBundleMgr() = default;

    std::map<std::string, std::shared_ptr<engine::AssetBundle>> m_bundles;
    std::unordered_map<std::string, std::shared_ptr<engine::Asset>> m_assets;
    std::shared_ptr<engine::AssetBundle> m_normalCfgBundle;
};
} // namespace hk
