#include "res/ResRegistration.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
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
}
} // namespace hk
