#pragma once
// Assets: what asset archives and the built-in resources hold. An asset is an engine object
// shared by everyone who loaded it (std::shared_ptr); a weak Ref to it reads null once its
// archive has been unloaded together with its assets.
//
// The kind of an asset follows from its file's extension (case-insensitive): ".prefab" a
// template, ".wav" and ".ogg" an audio clip, ".png" a texture, ".spriteatlas" a sprite atlas,
// ".mat" a material, ".anim" an animation clip; every other file is a text asset.

#include "engine/core/Object.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace hk::engine
{
class GameObject;
class Prefab;

enum class AssetKind
{
    Text,
    Template,
    AudioClip,
    Texture,
    SpriteAtlas,
    Material,
    AnimationClip,
    // Not a file kind: what a path names when it names an archive.
    AssetBundle,
};

AssetKind AssetKindOf(std::string_view path);
const char* AssetKindName(AssetKind kind);
// The last segment of `path` without its extension: the name an asset carries.
std::string AssetNameOf(std::string_view path);

class Asset : public Object
{
public:
    AssetKind kind() const { return m_kind; }

protected:
    Asset(std::string name, AssetKind kind) : Object(std::move(name)), m_kind(kind) {}

private:
    friend class AssetBundle;
    // The archive was unloaded with its assets: the asset reads as destroyed from now on.
    void Unload();
    // Frees what the asset holds when it is unloaded.
    virtual void ReleaseContent() {}

    AssetKind m_kind;
};

// Any file that is no other kind: its bytes, and the same bytes as UTF-8 text.
class TextAsset final : public Asset
{
public:
    TextAsset(std::string name, std::string bytes) : Asset(std::move(name), AssetKind::Text), m_bytes(std::move(bytes))
    {
    }

    const std::string& bytes() const { return m_bytes; }
    // The bytes without a leading UTF-8 byte-order mark.
    std::string_view text() const;

private:
    void ReleaseContent() override;

    std::string m_bytes;
};

// A template object (".prefab", the engine's template format): a hierarchy that is never live;
// each Instantiate of it creates a copy in the running scene.
class TemplateAsset final : public Asset
{
public:
    TemplateAsset(std::string name, std::unique_ptr<Prefab> prefab);
    ~TemplateAsset() override;

    // Both null once the asset was unloaded.
    Prefab* prefab() const { return m_prefab.get(); }
    GameObject* gameObject() const;

private:
    void ReleaseContent() override;

    std::unique_ptr<Prefab> m_prefab;
};

// Loads an asset that another one names (an atlas's texture), by a path relative to the naming
// asset's folder; null when there is none.
using AssetDependencyLoader = std::function<std::shared_ptr<Asset>(std::string_view relativePath)>;

// Whether `path` is a plain relative path: non-empty segments separated by "/", none of them
// "." or "..", no backslash or drive colon. Names from files and scripts must be so before they
// are looked up.
bool IsPlainRelativePath(std::string_view path);

// Decodes an asset from a file's bytes by the extension of `path`. Null, with the reason in the
// engine's log, when the bytes are not what the extension says or the kind has no loader. An
// asset that names others (a sprite atlas) loads them through `dependencies`.
std::shared_ptr<Asset> LoadAssetFromBytes(std::string_view path, std::string bytes,
                                          const AssetDependencyLoader& dependencies = {});
} // namespace hk::engine
