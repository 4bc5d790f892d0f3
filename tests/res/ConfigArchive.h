#pragma once
// Shared by the configuration and registry tests: a fresh data directory per test, and real
// asset archives put into its update folder, where the archive loader looks first.

#include "engine/assets/ZipWriter.h"
#include "engine/core/Application.h"
#include "engine/core/Runtime.h"
#include "res/AssetBundleMgr.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace hk::test
{
class ConfigArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::Runtime::Reset();
        engine::Application::SetPaths(m_dir.str() + "/game", m_dir.str() + "/game/StreamingAssets",
                                      m_dir.str() + "/writable");
        AssetBundleMgr::instance().Reset();
    }
    void TearDown() override
    {
        AssetBundleMgr::instance().Reset();
        engine::Application::SetPaths({}, {}, {});
        engine::Runtime::Reset();
    }

    // The archive `fileName` holding each asset path under the archive root.
    void PutArchive(const std::string& fileName, const std::map<std::string, std::string>& assets) const
    {
        std::filesystem::create_directories(AssetBundleMgr::updatePath());
        engine::ZipWriter writer(AssetBundleMgr::updatePath() + fileName);
        for (const auto& [uri, bytes] : assets)
            writer.AddBytes(std::string(AssetBundleMgr::ASSET_ROOT) + uri, bytes);
        writer.Commit();
    }

    // The configuration archive with these tables (by entry file name), opened as at start-up.
    void PutConfig(const std::map<std::string, std::string>& tables) const
    {
        std::map<std::string, std::string> assets;
        for (const auto& [fileName, text] : tables)
            assets["Normal_cfg/" + fileName] = text;
        PutArchive("normal_cfg.bundle", assets);
        AssetBundleMgr::instance().PreloadAssetBundles();
    }

    TempDir m_dir;
    LogCapture log;
};
} // namespace hk::test
