#pragma once
// A rich-text label: text with markup tags (<b>, <i>, <color=#rrggbb>, <size=...>), sized in
// fractional points. The panel manager's setTMPText writes its `text`.

#include "engine/ui/Graphic.h"
#include "engine/ui/Text.h"

#include <string>

namespace hk::engine
{
class RichText final : public Graphic
{
public:
    std::string text;
    float fontSize = 36.0f;
    int alignment = UPPER_LEFT;
    // Whether the markup tags are read as markup or shown as written.
    bool richText = true;
};
} // namespace hk::engine
