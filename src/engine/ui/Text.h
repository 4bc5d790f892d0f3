#pragma once
// A text label: its text set in its font and size, wrapped at its rectangle's width unless
// `horizontalOverflow` lets lines run on, lines that do not fit its height dropped unless
// `verticalOverflow` lets them show, placed by `alignment`.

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
    // A TrueType file (a path, relative ones from the package folder); empty: the default font.
    // A font that cannot be opened falls back to the default with one warning.
    std::string font;
    // 0 wrap / truncate, 1 overflow.
    int horizontalOverflow = 0;
    int verticalOverflow = 0;
    float lineSpacing = 1.0f;
};
} // namespace hk::engine
