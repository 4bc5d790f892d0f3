#include "path/EnemyBaseCS.h"

#include "engine/core/Transform.h"
#include "res/ResourceManager.h"

#include <stdexcept>
#include <string>

namespace hk
{
void EnemyBaseCS::Init(engine::Transform* parent, std::int32_t objPath)
{
    Obj = ResourceManager::instance().Instantiate<engine::GameObject>(objPath);
    if (!Obj)
        throw std::runtime_error("EnemyBaseCS.Init: no template for resource id " + std::to_string(objPath));
    engine::Transform* visual = Obj->transform();
    visual->SetParent(parent, true);
    visual->SetLocalPosition({0.0f, 0.0f, 0.0f});
    visual->SetLocalScale({1.0f, 1.0f, 1.0f});
    engine::Transform* bar = visual->Find("Blood");
    Blood = bar ? bar->gameObject()->GetComponent<engine::Slider>() : nullptr;
    if (!Blood)
        throw std::runtime_error("EnemyBaseCS.Init: the template of resource id " + std::to_string(objPath) +
                                 " has no slider \"Blood\"");
}
} // namespace hk
