#pragma once
// An image showing a sprite (none: a plain rectangle of its colour). "Simple" stretches the
// sprite over the rectangle (or fits it inside, keeping its shape, with `preserveAspect`).
// "Sliced" keeps the sprite's border corners unscaled, stretches its edges along them and its
// centre over the rest (a panel of any size from one small sprite). "Tiled" repeats the sprite
// (its inner part, framed as sliced, when it has borders) at its pixel size from the lower-left
// corner. "Filled" shows the part `fillAmount` says: from the side `fillOrigin` names, or swept
// about a corner, an edge's middle or the centre (the radial methods), so a progress bar or a
// cool-down is one image.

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
    // Values of `fillMethod`. `fillOrigin` is 0 left / 1 right, or 0 bottom / 1 top; for radial90
    // the corner swept about (0 lower left, 1 upper left, 2 upper right, 3 lower right); for
    // radial180 the edge whose middle is swept about (0 bottom, 1 left, 2 top, 3 right); for
    // radial360 the side the sweep starts towards from the centre (0 bottom, 1 right, 2 top,
    // 3 left).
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
    // Sliced and tiled: draw the part inside the borders.
    bool fillCenter = true;
    // Radial fills sweep clockwise (on the screen) from their start.
    bool fillClockwise = true;
    // Sprite pixels per canvas unit: 2 draws borders and tiles at half size.
    float pixelsPerUnitMultiplier = 1.0f;
};
} // namespace hk::engine
