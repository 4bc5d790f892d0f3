#pragma once
// A text label. Setting `text` shows it; nothing else happens (no layout in the headless engine).

#include "engine/ui/Graphic.h"

#include <string>

namespace hk::engine
{
// Where text sits in its rectangle; the values of `alignment`.
enum TextAnchor : int
{
    UPPER_LEFT = 0,
    UPPER_CENTER,
    UPPER_RIGHT,
    MIDDLE_LEFT,
    MIDDLE_CENTER,
    MIDDLE_RIGHT,
    LOWER_LEFT,
    LOWER_CENTER,
    LOWER_RIGHT,
};

class Text final : public Graphic
{
public:
    std::string text;
    int fontSize = 14;
    int alignment = UPPER_LEFT;
    // Whether markup such as <b> and <color=...> is read as markup.
    bool supportRichText = true;
};
} // namespace hk::engine
