/*
 * Ties the type and field names written in template files to PrefabBinder and its members; the
 * strings must match the files, whatever the C++ members are called.
 */
#include "res/ResRegistration.h"

#include "engine/ComponentRegistry.h"
#include "engine/GameObject.h"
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
