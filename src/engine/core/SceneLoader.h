#pragma once
// Loads the JSON scene and template files (the format is described in docs/formats.md). A
// scene file holds a list of root objects, a template file one root object. Loading builds the
// objects and their components, sets the fields and resolves object references; only when all
// of that succeeded do scene objects enter the running scene, and then the active ones get
// Awake and OnEnable, root by root in file order. Any fault throws SceneFormatError and leaves
// nothing behind.

#include "engine/assets/Prefab.h"
#include "engine/core/SceneFormatError.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hk::engine
{
class Asset;

class SceneLoader
{
public:
    // Fetches the assets that sprite and texture fields name, by their archive path; null when
    // there is none (the loader logs why). Until one is installed such fields find nothing.
    using AssetLoader = std::function<std::shared_ptr<Asset>(const std::string& path)>;
    static void SetAssetLoader(AssetLoader loader);
    static const AssetLoader& assetLoader();

    // Adds the scene's root objects to the running scene and returns them in file order.
    static std::vector<GameObject*> LoadScene(const std::filesystem::path& file);
    // The same from text; `source` names it in messages.
    static std::vector<GameObject*> LoadSceneText(std::string_view json, const std::string& source);

    static std::unique_ptr<Prefab> LoadTemplate(const std::filesystem::path& file);
    static std::unique_ptr<Prefab> LoadTemplateText(std::string_view json, const std::string& source);
    // For owners of their own template store: builds the template into `scene` (one that is
    // not live) and returns its root. On failure `scene` is left as it was.
    static GameObject* LoadTemplateInto(Scene& scene, std::string_view json, const std::string& source);
};
} // namespace hk::engine
