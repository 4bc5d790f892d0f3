/*
 * Turns a resource path into an opened archive and then into an asset, with a cache for each of
 * the two. LoadAsset works out the archive's name and hands it to LoadAssetBundle, which tries the
 * map, the writable directories and lastly GetFromStreamingAssets. That last step answers through
 * m_bundles and not by a return value, so its caller looks the name up again. The map comes before
 * the file checks, so an archive placed in the update directory after its name was cached is not
 * seen until Reset.
 */
#include "res/AssetBundleMgr.h"

#include "app/GameLogger.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/services/FileUrl.h"
#include "engine/services/HttpClient.h"

#include <filesystem>

namespace hk
{
namespace fs = std::filesystem;

namespace
{
constexpr const char* NORMAL_CFG_BUNDLE = "normal_cfg.bundle";

// Archive names become file names in the data directories: they never name another folder.
bool IsPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos;
}

bool IsFile(const std::string& path)
{
    // With an error code a missing or unreachable path answers false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    // Only A to Z change, whatever the locale; the bytes of other characters stay as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool EndsWith(std::string_view text, std::string_view ending)
{
    // The length is tested first, since for a text shorter than the ending the subtraction would
    // wrap around to a huge offset and substr would throw.
    return text.size() >= ending.size() && text.substr(text.size() - ending.size()) == ending;
}

// A packaged directory that is already a location (an Android package) is used as it is.
std::string PackagedLocation(const std::string& abName)
{
    const std::string& packaged = engine::Application::streamingAssetsPath();
    if (packaged.find("://") != std::string::npos)
        return packaged + "/res/" + abName;
    return engine::FileUrl(packaged + "/res/" + abName);
}
} // namespace

AssetBundleMgr& AssetBundleMgr::instance()
{
    static AssetBundleMgr mgr;
    return mgr;
}

std::string AssetBundleMgr::updatePath()
{
    return engine::Application::persistentDataPath() + "/update/";
}

std::string AssetBundleMgr::extPath()
{
    return engine::Application::persistentDataPath() + "/ext/";
}

std::string AssetBundleMgr::internalPath()
{
    return engine::Application::dataPath() + "!assets/res/";
}

void AssetBundleMgr::PreloadAssetBundles()
{
    m_normalCfgBundle = LoadAssetBundle(NORMAL_CFG_BUNDLE);
}

std::shared_ptr<engine::AssetBundle> AssetBundleMgr::LoadAssetBundle(const std::string& abName)
{
    // The test is on the entry and not on the pointer, so a remembered null ends the search here,
    // before the directories are looked at.
    if (auto it = m_bundles.find(abName); it != m_bundles.end())
        return it->second;
    if (!IsPlainFileName(abName))
    {
        GameLogger::LogError("LoadAssetBundle: not an archive file name: " + abName);
        return nullptr;
    }

    std::shared_ptr<engine::AssetBundle> bundle;
    // The presence of a file picks the location, not whether it opens: a file here that yields no
    // archive gives null, without falling back to the extension directory or the packaged archive.
    if (const std::string updated = updatePath() + abName; IsFile(updated))
        bundle = engine::AssetBundle::LoadFromFile(updated);
    else if (const std::string extended = extPath() + abName; IsFile(extended))
        bundle = engine::AssetBundle::LoadFromFile(extended);
    else
    {
        GetFromStreamingAssets(abName);
        if (auto it = m_bundles.find(abName); it != m_bundles.end())
            bundle = it->second;
    }

    if (bundle)
    {
        m_bundles[abName] = bundle;
        GameLogger::Log("LoadAssetBundle Ok, abName: " + abName);
    }
    return bundle;
}

void AssetBundleMgr::GetFromStreamingAssets(const std::string& abName)
{
    engine::HttpRequest request;
    request.url = PackagedLocation(abName);
    engine::HttpResponse response = engine::HttpClient::Get(request);
    if (!response.ok())
    {
        engine::Debug::Log("GetFromStreamingAssets: " + request.url + ": " + response.error);
        // A refusal by a server is tried again next time; any other failure (a missing file)
        // leaves no bytes, which open as no archive: the name is remembered as having none.
        if (response.result != engine::HttpResult::ProtocolError)
            m_bundles[abName] = nullptr;
        return;
    }
    // The result is stored whatever it is, so the caller finds an entry after each successful
    // read.
    m_bundles[abName] = engine::AssetBundle::LoadFromMemory(std::move(response.body), abName);
}

std::shared_ptr<engine::Asset> AssetBundleMgr::LoadAsset(const std::string& uri)
{
    if (auto it = m_assets.find(uri); it != m_assets.end())
        return it->second;
    const std::size_t firstSlash = uri.find('/');
    if (firstSlash == std::string::npos)
        return nullptr;

    // For "UI/Icons/Star.png" the archive is "ui.bundle" and the file name "Star.png". Only the
    // archive name is lowered; the lookup inside keeps the case, as
    // "Assets/GameRes/UI/Icons/Star.png".
    const std::string abName = ToLowerAscii(std::string_view(uri).substr(0, firstSlash)) + ".bundle";
    const std::string fileName = uri.substr(uri.rfind('/') + 1);
    const bool shippedAlone = IsPlainFileName(fileName) && IsFile(updatePath() + fileName);

    // An archive shipped alone is cached under the bare file name, so paths in different folders
    // that end in the same name share it. The full path still picks the asset inside.
    std::shared_ptr<engine::AssetBundle> bundle = LoadAssetBundle(shippedAlone ? fileName : abName);
    if (!bundle)
        return nullptr;
    std::shared_ptr<engine::Asset> asset = bundle->LoadAsset(std::string(ASSET_ROOT) + uri);
    // Only hits are kept: an asset that was not found is asked of its archive again on the next
    // call.
    if (asset)
        m_assets[uri] = asset;
    return asset;
}

engine::AssetKind AssetBundleMgr::GetAssetType(std::string_view uri)
{
    // The endings are compared case-sensitively, so "A.PREFAB" falls through to the archive kind.
    if (EndsWith(uri, ".prefab"))
        return engine::AssetKind::Template;
    if (EndsWith(uri, ".ogg") || EndsWith(uri, ".wav"))
        return engine::AssetKind::AudioClip;
    if (EndsWith(uri, ".spriteatlas"))
        return engine::AssetKind::SpriteAtlas;
    if (EndsWith(uri, ".mat"))
        return engine::AssetKind::Material;
    if (EndsWith(uri, ".anim"))
        return engine::AssetKind::AnimationClip;
    return engine::AssetKind::AssetBundle;
}

void AssetBundleMgr::Reset()
{
    // The maps hold shared pointers, so an archive or asset still held by a caller outlives the
    // clearing.
    m_bundles.clear();
    m_assets.clear();
    m_normalCfgBundle.reset();
}
} // namespace hk
