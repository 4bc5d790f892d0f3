#pragma once
// An enemy of a battle scene: its visual, made from a template by resource id, its hit points
// with the slider that shows them, its speed and the distance it has travelled.

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Slider.h"

#include <cstdint>

namespace hk
{
class EnemyBaseCS : public engine::Behaviour
{
public:
    std::int32_t baseBlood = 100;
    std::int32_t nowBlood = 100;
    std::int32_t moveSpeed = 1;
    std::int32_t moveDis = 0;
    // The visual, made by Init.
    engine::Ref<engine::GameObject> Obj;
    // The slider "Blood" under Obj: the hit-point bar.
    engine::Ref<engine::Slider> Blood;

    // Makes the visual from the template of resource id `objPath` under `parent`, at its
    // origin and unscaled. Throws std::runtime_error when the template cannot be made (the
    // registry has logged why) or has no slider "Blood"; Obj stays set in the second case.
    void Init(engine::Transform* parent, std::int32_t objPath);
    void move() { moveDis += moveSpeed; }
};
} // namespace hk
