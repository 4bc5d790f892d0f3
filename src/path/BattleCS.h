#pragma once
// Carries one of the start-up behaviour's effect objects: on its first update it moves entry
// `type` of that list under its own object, at the object's origin and unrotated.

#include "engine/core/Behaviour.h"

#include <cstdint>

namespace hk
{
class BattleCS : public engine::Behaviour
{
public:
    // An index into the start-up behaviour's effect list (set in the scene or template).
    std::int32_t type = 0;

    // Throws std::out_of_range (logged by the runtime) when there is no start-up behaviour or
    // no effect object at `type`; nothing moves then.
    void Start() override;
};
} // namespace hk
