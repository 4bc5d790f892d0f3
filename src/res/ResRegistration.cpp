#include "res/ResRegistration.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneLoader.h"
#include "res/AssetBundleMgr.h"
#include "res/PrefabBinder.h"

namespace hk
{
void RegisterResComponents()
{
    engine::ComponentRegistry::Register<PrefabBinder>("PrefabBinder",
                                                      {
                                                          engine::Field("itemNames", &PrefabBinder::itemNames),
                                                          engine::Field("itemObjs", &PrefabBinder::itemObjs),
                                                      });
    // Sprites and textures that scene files name come from the asset archives.
    engine::SceneLoader::SetAssetLoader([](const std::string& path)
                                        { return AssetBundleMgr::instance().LoadAsset(path); });
}
} // namespace hk
