#pragma once
// An image showing a sprite (none: a plain rectangle of its colour). "Simple" stretches the
// sprite over the rectangle (or fits it inside, keeping its shape, with `preserveAspect`);
// "filled" shows the part `fillAmount` says, from the side `fillOrigin` names, so a progress
// bar is one image. Sliced and tiled images draw as simple ones; the radial fill methods draw
// as horizontal.

#include "engine/assets/Sprite.h"
#include "engine/ui/Graphic.h"

#include <memory>

namespace hk::engine
{
class Image final : public Graphic
{
public:
    // Values of `type`.
    enum Type : int
    {
        SIMPLE = 0,
        SLICED = 1,
        TILED = 2,
        FILLED = 3,
    };
    // Values of `fillMethod`; `fillOrigin` is 0 left / 1 right, or 0 bottom / 1 top.
    enum FillMethod : int
    {
        HORIZONTAL = 0,
        VERTICAL = 1,
        RADIAL90 = 2,
        RADIAL180 = 3,
        RADIAL360 = 4,
    };

    std::shared_ptr<Sprite> sprite;
    bool preserveAspect = false;
    int type = SIMPLE;
    int fillMethod = HORIZONTAL;
    int fillOrigin = 0;
    float fillAmount = 1.0f;
};
} // namespace hk::engine
