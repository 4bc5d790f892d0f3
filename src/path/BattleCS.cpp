#include "path/BattleCS.h"

#include "app/StartUp.h"
#include "engine/core/Transform.h"

#include <stdexcept>
#include <string>

namespace hk
{
void BattleCS::Start()
{
    StartUp* startUp = StartUp::getInstance();
    const std::size_t count = startUp ? startUp->paritcles.size() : 0;
    const auto index = static_cast<std::size_t>(type);
    if (type < 0 || index >= count || !startUp->paritcles[index])
        throw std::out_of_range("BattleCS: no effect object " + std::to_string(type) + " in the start-up list of " +
                                std::to_string(count));
    engine::Transform* effect = startUp->paritcles[index]->transform();
    effect->SetParent(transform(), true);
    effect->SetLocalPosition({0.0f, 0.0f, 0.0f});
    effect->SetLocalRotation(engine::Quaternion::identity());
}
} // namespace hk
