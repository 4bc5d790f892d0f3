/*
 * Turns JSON text into game objects by way of a temporary staging scene that is not live. Parse
 * checks the outer shape, a SceneBuilder creates the objects and then resolves their references,
 * and only after that does TakeOver move the roots to their destination. An exception before the
 * move leaves the destination untouched, and the staging scene's destructor frees what was built.
 * Scene objects are then activated in the running scene, while template objects are left inactive
 * in the scene that receives them.
 */
#include "engine/core/SceneLoader.h"

#include "engine/core/Runtime.h"
#include "engine/core/detail/Lifecycle.h"
#include "engine/core/detail/SceneAccess.h"
#include "engine/core/detail/SceneBuilder.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace hk::engine
{
namespace
{
using nlohmann::json;

std::string ReadAll(const std::filesystem::path& file)
{
    // With an error_code the check returns false instead of throwing filesystem_error, so a failed
    // query is also reported as SceneFormatError.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw SceneFormatError(file.string() + ": no such file");
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The test is on `in`, not `text`: copying an empty file sets the fail bit on `text` alone.
    // Such a file comes back as an empty string, which Parse then reports as malformed JSON.
    if (!in || in.bad())
        throw SceneFormatError(file.string() + ": the file cannot be read");
    return text.str();
}

// The document, whose top level must be an object holding exactly `key`.
json Parse(std::string_view text, const std::string& source, const char* key, const char* what)
{
    json doc;
    try
    {
        doc = json::parse(text.begin(), text.end());
    }
    catch (const json::parse_error& e)
    {
        // Drop the library's "[json.exception.parse_error.101] " tag.
        std::string message = e.what();
        if (auto close = message.find("] "); message.starts_with("[json.") && close != std::string::npos)
            message.erase(0, close + 2);
        throw SceneFormatError(source + ": malformed JSON: " + message);
    }
    const std::string shape = std::string("a ") + what + " file is a JSON object with the one key \"" + key + "\"";
    // The size test rejects extra keys: {"objects": [], "x": 1} has two and fails even though the
    // wanted key is there.
    if (!doc.is_object() || doc.size() != 1 || !doc.contains(key))
        throw SceneFormatError(source + ": " + shape);
    return doc;
}
} // namespace

namespace
{
// A function-local static is built on first use, so a loader can be installed even during static
// initialisation. It starts as an empty std::function, which throws if called, so test it first.
SceneLoader::AssetLoader& TheAssetLoader()
{
    static SceneLoader::AssetLoader loader;
    return loader;
}
} // namespace

void SceneLoader::SetAssetLoader(AssetLoader loader)
{
    TheAssetLoader() = std::move(loader);
}
const SceneLoader::AssetLoader& SceneLoader::assetLoader()
{
    return TheAssetLoader();
}

std::vector<GameObject*> SceneLoader::LoadScene(const std::filesystem::path& file)
{
    return LoadSceneText(ReadAll(file), file.string());
}

std::vector<GameObject*> SceneLoader::LoadSceneText(std::string_view text, const std::string& source)
{
    const json doc = Parse(text, source, "objects", "scene");
    // Indexing a const json requires the key to exist; Parse has already made sure of that.
    const json& objects = doc["objects"];
    if (!objects.is_array())
        throw SceneFormatError(source + ": \"objects\" must be an array of objects");

    Scene staging(false);
    detail::SceneBuilder builder(source, staging, false);
    for (std::size_t i = 0; i < objects.size(); ++i)
        builder.BuildObject(objects[i], nullptr, "", i, 0);
    // Runs after the whole loop, so that a reference can name an object that comes later in the
    // file.
    builder.ResolveReferences();

    // Everything exists and is wired: now the objects join the running scene and wake.
    std::vector<Ref<GameObject>> roots(staging.roots().begin(), staging.roots().end());
    // The loop walks a copy of the roots because each TakeOver removes one from staging.roots().
    // All roots move before the first one wakes, so an Awake can already find objects of later
    // roots.
    for (auto& root : roots)
        detail::SceneAccess::TakeOver(Runtime::scene(), staging, *root);
    // Waking one root runs game code that may destroy another, so the roots are held as Ref and
    // tested before each use.
    for (auto& root : roots)
        if (root)
            detail::Lifecycle::ActivateTree(*root);
    // Roots destroyed while the scene woke are left out, so the result can be shorter than the
    // file's list.
    std::vector<GameObject*> out;
    for (auto& root : roots)
        if (root)
            out.push_back(root.Get());
    return out;
}

std::unique_ptr<Prefab> SceneLoader::LoadTemplate(const std::filesystem::path& file)
{
    return LoadTemplateText(ReadAll(file), file.string());
}

std::unique_ptr<Prefab> SceneLoader::LoadTemplateText(std::string_view text, const std::string& source)
{
    std::unique_ptr<Prefab> prefab(new Prefab());
    prefab->m_root = LoadTemplateInto(prefab->m_scene, text, source);
    prefab->SetName(prefab->m_root->name());
    return prefab;
}

GameObject* SceneLoader::LoadTemplateInto(Scene& scene, std::string_view text, const std::string& source)
{
    // Nothing here activates the loaded objects, so they belong in a scene that does not run the
    // life-cycle.
    if (scene.isLive())
        throw SceneFormatError(source + ": a template cannot be loaded into the running scene");
    const json doc = Parse(text, source, "object", "template");
    Scene staging(false);
    detail::SceneBuilder builder(source, staging, true);
    GameObject* root = builder.BuildObject(doc["object"], nullptr, "", 0, 0);
    builder.ResolveReferences();
    // The first change to `scene`. `root` stays valid because only its ownership moves.
    detail::SceneAccess::TakeOver(scene, staging, *root);
    return root;
}
} // namespace hk::engine
