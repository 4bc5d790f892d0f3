#pragma once

#include "engine/core/Math.h"

#include <cstdint>

namespace hk
{
// One node of a search.
struct AStartChild
{
    std::int32_t id = 0;  // 1 for the start, then in the order nodes are opened
    std::int32_t Pid = 0; // the node this one was reached from; 0 for the start
    engine::Vector2 pos{};
    std::int32_t F = 0; // cost from the start
    std::int32_t G = 0; // F + H
    std::int32_t H = 0; // estimate to the end
};
} // namespace hk
