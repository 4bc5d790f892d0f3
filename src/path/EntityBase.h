#pragma once
// An entity on the path-finding grid and the cells it occupies.

#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace hk
{
class EntityBase
{
public:
    std::int32_t id = 0;
    // The cells the entity occupies.
    std::vector<engine::Vector2> block;
    engine::Vector2 pos{};
    // Kept for scripts that read it; no operation consults it.
    engine::Vector2 size{1.0f, 1.0f};

    // Stands the entity on `vpos`. It then occupies that cell alone, except entities 1 and 2,
    // which occupy nothing.
    void setPos(engine::Vector2 vpos);
};
} // namespace hk
