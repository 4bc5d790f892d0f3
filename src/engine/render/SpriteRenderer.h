#pragma once
// A sprite placed in the world, drawn by the cameras that see the default layer. Its size in
// world units is its pixel size divided by PIXELS_PER_UNIT, times the transform's scale,
// centred on its pivot at the object's position. Higher `sortingOrder` draws later; equal
// orders draw in hierarchy order.

#include "engine/assets/Sprite.h"
#include "engine/core/Behaviour.h"
#include "engine/ui/Color.h"

#include <memory>

namespace hk::engine
{
class SpriteRenderer final : public Behaviour
{
public:
    static constexpr float PIXELS_PER_UNIT = 100.0f;

    std::shared_ptr<Sprite> sprite;
    Color color = Color::white();
    int sortingOrder = 0;
    bool assetMissing = false;
};
} // namespace hk::engine
