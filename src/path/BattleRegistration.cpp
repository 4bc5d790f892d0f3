#include "path/BattleRegistration.h"

#include "engine/core/ComponentRegistry.h"
#include "path/BattleCS.h"
#include "path/EnemyBaseCS.h"

namespace hk
{
void RegisterBattleComponents()
{
    engine::ComponentRegistry::Register<BattleCS>("BattleCS", {engine::Field("type", &BattleCS::type)});
    engine::ComponentRegistry::Register<EnemyBaseCS>("EnemyBaseCS",
                                                     {
                                                         engine::Field("baseBlood", &EnemyBaseCS::baseBlood),
                                                         engine::Field("nowBlood", &EnemyBaseCS::nowBlood),
                                                         engine::Field("moveSpeed", &EnemyBaseCS::moveSpeed),
                                                         engine::Field("moveDis", &EnemyBaseCS::moveDis),
                                                     });
}
} // namespace hk
