#pragma once
// An image showing a whole texture, or the part of it that `uvRect` selects (fractions of the
// texture, top-left origin).

#include "engine/assets/Texture2D.h"
#include "engine/core/Math.h"
#include "engine/ui/Graphic.h"

#include <memory>

namespace hk::engine
{
class RawImage final : public Graphic
{
public:
    std::shared_ptr<Texture2D> texture;
    Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};
};
} // namespace hk::engine
