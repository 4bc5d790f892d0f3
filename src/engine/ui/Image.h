#pragma once
// An image showing a sprite (none: a plain rectangle of its colour).

#include "engine/assets/Sprite.h"
#include "engine/ui/Graphic.h"

#include <memory>

namespace hk::engine
{
class Image final : public Graphic
{
public:
    std::shared_ptr<Sprite> sprite;
    bool preserveAspect = false;
};
} // namespace hk::engine
