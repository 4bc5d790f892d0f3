/*
 * Maps a path to an asset kind by its ending and turns a file's bytes into an asset of that kind.
 * LoadAssetFromBytes picks the loader; one that fails yields null and a log message naming the
 * kind or the fault. Text is the fallback kind, so a file with an unlisted ending still loads, as
 * plain bytes. Unloading goes the other way: the content is released first, then the object is
 * marked destroyed.
 */
#include "engine/assets/Asset.h"

#include "engine/anim/AnimationClip.h"
#include "engine/assets/Material.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/SpriteAtlas.h"
#include "engine/assets/Texture2D.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Log.h"
#include "engine/core/SceneLoader.h"

#include <algorithm>
#include <cctype>

namespace hk::engine
{
namespace
{
struct KindByExtension
{
    const char* extension;
    AssetKind kind;
};

// Scanned from the front, first match wins. No ending here is the tail of another, so the order
// does not matter; a new entry should keep it so.
constexpr KindByExtension KINDS[] = {
    {".prefab", AssetKind::Template},    {".wav", AssetKind::AudioClip},           {".ogg", AssetKind::AudioClip},
    {".png", AssetKind::Texture},        {".spriteatlas", AssetKind::SpriteAtlas}, {".mat", AssetKind::Material},
    {".anim", AssetKind::AnimationClip},
};

bool EndsWithNoCase(std::string_view text, std::string_view ending)
{
    // Without this test the start of the compared tail would lie before the beginning of a shorter
    // text.
    if (text.size() < ending.size())
        return false;
    // Compares only the tail, so "UI/Hero.PNG" matches ".png". The casts matter because
    // std::tolower is undefined for a negative char, which bytes above 127 can be.
    return std::equal(
        ending.begin(), ending.end(), text.end() - static_cast<std::ptrdiff_t>(ending.size()),
        [](char a, char b)
        { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
}

std::shared_ptr<Asset> LoadTemplate(std::string_view path, const std::string& bytes)
{
    // The template loader reports faults by throwing; here they become a log line and null, the
    // same result as a failed decoding of the other kinds.
    try
    {
        return std::make_shared<TemplateAsset>(AssetNameOf(path),
                                               SceneLoader::LoadTemplateText(bytes, std::string(path)));
    }
    catch (const std::exception& e) // SceneFormatError names the file and the fault
    {
        Debug::LogError(std::string("asset is not a template: ") + e.what());
    }
    return nullptr;
}

// Decodes with a loader that reports its fault in `error`.
template <class Decode> std::shared_ptr<Asset> LoadOrReport(std::string_view path, AssetKind kind, Decode decode)
{
    // Read only when `decode` returned null, so a decoder has to fill it just for a failure.
    std::string error;
    std::shared_ptr<Asset> asset = decode(error);
    if (!asset)
        Debug::LogError("asset '" + std::string(path) + "' is no valid " + AssetKindName(kind) + ": " + error);
    return asset;
}
} // namespace

bool IsPlainRelativePath(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos ||
        path.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    for (;;)
    {
        std::size_t slash = path.find('/', start);
        // For the last segment `slash` is npos, and substr then takes the rest of the path.
        std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // An empty segment also stands for a doubled or a trailing slash: "a//b" and "a/b/" are
        // both refused here.
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

AssetKind AssetKindOf(std::string_view path)
{
    for (const auto& k : KINDS)
        if (EndsWithNoCase(path, k.extension))
            return k.kind;
    return AssetKind::Text;
}

const char* AssetKindName(AssetKind kind)
{
    switch (kind)
    {
    case AssetKind::Text:
        return "text asset";
    case AssetKind::Template:
        return "template";
    case AssetKind::AudioClip:
        return "audio clip";
    case AssetKind::Texture:
        return "texture";
    case AssetKind::SpriteAtlas:
        return "sprite atlas";
    case AssetKind::Material:
        return "material";
    case AssetKind::AnimationClip:
        return "animation clip";
    case AssetKind::AssetBundle:
        return "asset archive";
    }
    // Reached only by a value outside the enum, since each enumerator has its case above.
    return "asset";
}

std::string AssetNameOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The dot is sought after the last slash, so "v1.2/readme" gives "readme". Only the last
    // extension goes: "hero.idle.png" gives "hero.idle". A leading dot starts a name, so ".png"
    // stays whole.
    std::size_t dot = file.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? file : file.substr(0, dot));
}

// Frees the content through the virtual ReleaseContent; the object itself lives on until its last
// shared_ptr is gone, so holders can still ask it.
void Asset::Unload()
{
    ReleaseContent();
    MarkDestroyed();
}

// The result points into m_bytes, so it must not be used after the asset is unloaded or freed.
std::string_view TextAsset::text() const
{
    std::string_view text = m_bytes;
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    return text;
}

void TextAsset::ReleaseContent()
{
    m_bytes = std::string();
}

TemplateAsset::TemplateAsset(std::string name, std::unique_ptr<Prefab> prefab)
    : Asset(std::move(name), AssetKind::Template), m_prefab(std::move(prefab))
{
}

// Defined here because destroying the unique_ptr needs the complete Prefab, which the header only
// declares.
TemplateAsset::~TemplateAsset() = default;

// The root belongs to the prefab; a pointer kept past an unload dangles.
GameObject* TemplateAsset::gameObject() const
{
    return m_prefab ? m_prefab->root() : nullptr;
}

void TemplateAsset::ReleaseContent()
{
    m_prefab.reset();
}

// `bytes` is taken by value so that a text asset can move it in; the other loaders only read it
// before this call returns.
std::shared_ptr<Asset> LoadAssetFromBytes(std::string_view path, std::string bytes,
                                          const AssetDependencyLoader& dependencies)
{
    AssetKind kind = AssetKindOf(path);
    switch (kind)
    {
    case AssetKind::Text:
        return std::make_shared<TextAsset>(AssetNameOf(path), std::move(bytes));
    case AssetKind::Template:
        return LoadTemplate(path, bytes);
    case AssetKind::Texture:
        return LoadOrReport(path, kind,
                            [&](std::string& error) { return Texture2D::DecodePng(bytes, AssetNameOf(path), error); });
    // The only kind that is handed `dependencies`.
    case AssetKind::SpriteAtlas:
        return LoadOrReport(path, kind,
                            [&](std::string& error)
                            { return SpriteAtlas::Parse(AssetNameOf(path), bytes, dependencies, error); });
    case AssetKind::AudioClip:
        return LoadOrReport(path, kind, [&](std::string& error) { return AudioClip::Decode(path, bytes, error); });
    case AssetKind::Material:
        return LoadOrReport(path, kind,
                            [&](std::string& error) { return Material::Parse(AssetNameOf(path), bytes, error); });
    case AssetKind::AnimationClip:
        return LoadOrReport(path, kind,
                            [&](std::string& error) { return AnimationClip::Parse(AssetNameOf(path), bytes, error); });
    // No path leads here at present, as AssetKindOf returns only kinds with a case above. A kind
    // added to KINDS without a loader would end here.
    default:
        Debug::LogError("asset '" + std::string(path) + "': " + AssetKindName(kind) + " assets have no loader");
        return nullptr;
    }
}
} // namespace hk::engine
