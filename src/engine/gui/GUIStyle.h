#pragma once
// How the immediate-mode GUI draws a text: its colour, whether it wraps at its rectangle's
// right edge, and its size in pixels (0: the default size).

#include "engine/ui/Color.h"

namespace hk::engine
{
struct GUIStyleState
{
    Color textColor = Color::white();
};

class GUIStyle
{
public:
    static constexpr int DEFAULT_FONT_SIZE = 16;

    GUIStyleState normal;
    bool wordWrap = false;
    int fontSize = 0;
};
} // namespace hk::engine
